#pragma once
// The world of a screen test: the account-server simulator on 127.0.0.1 with one seeded account
// (server_screen_fixture.h), the settings pointing at it, user defaults and a credential store of
// the test's own, the stepped clock, a fresh key window, and the account values of a new process.
// Screens are driven as a person would, with the helpers below.
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/LoginVC.h"
#include "app/account_values.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/user_defaults.h"
#include "platform/security/credential_store.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/touch.h"
#include "platform/uikit/window.h"
#include "server_screen_fixture.h"

namespace app_test {

// Accounts with the same password and a balance of ￥1.00, for tests that change an account.
constexpr const char* kSpareNumbers[] = {"13700000001", "13700000002", "13700000003", "13700000004"};

class AppScreenFixture : public ServerScreenFixture {
 protected:
  static void SetUpTestSuite() {
    nlohmann::json accounts = {{{"zhanghao", kNumber}, {"mima", kPassword}, {"yue", "12.30"}}};
    for (const char* number : kSpareNumbers)
      accounts.push_back({{"zhanghao", number}, {"mima", kPassword}, {"yue", "1.00"}});
    server = new AccountServerPeer(nlohmann::json{{"accounts", accounts}});
  }

  void SetUp() override {
    ServerScreenFixture::SetUp();
    if (HasFatalFailure()) return;
    ::setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    // The real Secret Service only inside the keyring session; never the developer's own.
    if (!std::getenv("SOFTPHONE_KEYRING")) ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kavoro-bus", 1);
    platform::UserDefaults::reset_standard();
    platform::security::CredentialStore::shared().remove_password();
    auto& settings = platform::Settings::shared();
    settings.set("normalBaseURL", server->base_url_mode0());
    settings.set("testBaseURL", server->base_url_mode1());
    settings.set("testDeviceName", "KavoroTest");
    settings.set("accountServer.timeoutSeconds", "1");
    platform::clock_use_virtual();
    ui::reset_screen_for_testing();
    fresh_process_values();
    screens_before = LoginVC::screens;
  }

  void TearDown() override {
    step(1.5);  // the splash and the delayed logins have run
    if (auto last = LoginVC::sharedManager()) loaded.push_back(last);
    for (const auto& screen : loaded) screen->contactsImport().wait();
    loaded.clear();
    LoginVC::screens = screens_before;
    ui::reset_screen_for_testing();
    platform::clock_use_real();
    platform::security::CredentialStore::shared().remove_password();
    platform::UserDefaults::reset_standard();
    for (const char* key : {"normalBaseURL", "testBaseURL", "testDeviceName", "accountServer.timeoutSeconds",
                            "device.name", "device.screenHeight", "device.systemVersion"})
      platform::Settings::shared().remove(key);
    ::unsetenv("XDG_CONFIG_HOME");
    if (!std::getenv("SOFTPHONE_KEYRING")) ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ServerScreenFixture::TearDown();
  }

  // The account values as a new process has them, the bundle version copied by the start-up.
  static void fresh_process_values() {
    gUserName.clear();
    gPassword.clear();
    gYue.clear();
    gTouchuan.clear();
    gQuhao.clear();
    gSound = false;
    gDefCall = 3;
    gServerMode = 0;
    gBaseURL.clear();
    gFirstCaptchaRequest = false;
    gRecentsChanged = false;
    gAppVersion = platform::bundle_main().version;
  }

  // The start-up makes the login screen the window's root.
  std::shared_ptr<LoginVC> load_login_screen() {
    auto screen = std::make_shared<LoginVC>();
    loaded.push_back(screen);
    ui::key_window().set_root_view_controller(screen);
    return screen;
  }
  // Loads the login screen and waits for the splash to go, as a person does before typing.
  std::shared_ptr<LoginVC> load_login_and_wait() {
    auto screen = load_login_screen();
    step(1.0);
    return screen;
  }

  // Taps the field and types the text, as a person does.
  static void type_into(ui::TextField& field, const std::string& text) {
    ASSERT_TRUE(ui::tap(field));
    field.type(text);
  }
  // Types the number and the password into the login screen.
  static void fill_in_login(LoginVC& screen, const std::string& number, const std::string& password) {
    type_into(*screen.userEdit, number);
    type_into(*screen.passEdit, password);
  }
  // Loads the login screen and logs in by hand; the reply comes later.
  std::shared_ptr<LoginVC> log_in_by_hand(const std::string& number, const std::string& password) {
    auto screen = load_login_and_wait();
    fill_in_login(*screen, number, password);
    EXPECT_TRUE(ui::tap(*screen->loginButton));
    return screen;
  }
  // The screen the login screen presented, when it is a Screen.
  template <class Screen>
  static std::shared_ptr<Screen> presented_by(LoginVC& login) {
    ui::ViewController* shown = login.presented();
    return shown ? std::dynamic_pointer_cast<Screen>(shown->shared_from_this()) : nullptr;
  }

  // A change to a text field as a person makes it: into the field holding `before`, `text` typed
  // one character at a time or pasted at the end as one change.
  struct Input {
    const char* what;
    std::string before;
    bool paste;
    std::string text;
    std::string after;  // what the field then holds
  };
  static void enter(ui::TextField& field, const Input& input) {
    ASSERT_TRUE(ui::tap(field));
    field.text = input.before;
    if (input.paste)
      field.replace({ui::utf16_length(input.before), 0}, input.text);
    else
      field.type(input.text);
  }

  static void save_record(const nlohmann::json& record) {
    platform::UserDefaults::standard().set_object("zizao", record);
  }
  // The record as the defaults file holds it; null when there is none.
  nlohmann::json record_on_disk() const {
    std::ifstream in(dir.file("config/kavoro/defaults.json"));
    nlohmann::json file = nlohmann::json::parse(in, nullptr, false);
    return file.is_object() && file.contains("zizao") ? file["zizao"] : nlohmann::json();
  }
  bool defaults_file_exists() const { return std::ifstream(dir.file("config/kavoro/defaults.json")).good(); }

  // The requests' bodies since the test began, parsed.
  std::vector<nlohmann::json> new_bodies() const {
    std::vector<nlohmann::json> bodies;
    for (const auto& request : new_requests()) bodies.push_back(nlohmann::json::parse(request.body, nullptr, false));
    return bodies;
  }

  // Waits for an alert, reads it and taps it away.
  static std::string answer_alert() {
    if (!platform::RunLoop::main().run_until([] { return ui::modal_alert_shown(); }, 15)) return "(no alert)";
    const auto shown = ui::AlertView::shown().back();
    const std::string text = shown->title + "/" + shown->message + "/" + shown->button_titles().front();
    shown->tap_button(shown->button_titles().front());
    return text;
  }

  std::vector<std::shared_ptr<LoginVC>> loaded;
  LoginVC::Screens screens_before;
};

}  // namespace app_test
