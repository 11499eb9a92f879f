// The account password goes to the server in request bodies and to the credential store, and
// nowhere else: not into the user defaults, the contacts database, any other file, a log line or
// the text on the screen.
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "account_server_peer.h"
#include "app/RegVC.h"
#include "app/changePassVC.h"
#include "app_screen_fixture.h"
#include "app/HandleSQLite.h"
#include "app/LoginVC.h"
#include "app/account_values.h"
#include "app/configAPI.h"
#include "app/serverRequest.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/user_defaults.h"
#include "platform/security/credential_store.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/touch.h"
#include "platform/uikit/window.h"
#include "testing/support/files.h"

namespace {

using testing_support::files_holding;

// Distinctive enough not to turn up by chance, and free of characters that JSON would escape, so a
// copy in a JSON file would be found as it stands.
constexpr const char* kPassword = "S3cret-pw-42";

TEST(PasswordSecrecy, OnlyTheServerAndTheCredentialStoreSeeIt) {
  const nlohmann::json seed = {{"accounts", {{{"zhanghao", "13912345678"}, {"mima", kPassword}, {"yue", "12.30"}}}}};
  app_test::AccountServerPeer server(seed);
  ASSERT_TRUE(server.running()) << server.log();
  testing_support::TempDir home("password-home");
  ::setenv("XDG_CONFIG_HOME", home.file("config").c_str(), 1);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kavoro-test-bus", 1);
  platform::UserDefaults::reset_standard();
  HandleSQLite::closeForTesting();
  auto& settings = platform::Settings::shared();
  settings.set("app.documentsPath", home.file("Documents"));
  settings.set("addressbook.permission", "authorized");
  settings.set("addressbook.path", std::string(SOFTPHONE_SOURCE_DIR) + "/tests/app/fixtures/contacts.vcf");
  settings.set("accountServer.timeoutSeconds", "1");
  std::vector<std::string> log_lines;
  platform::log_set_sink([&](platform::LogLevel, const std::string& line) { log_lines.push_back(line); });
  ui::reset_screen_for_testing();

  settings.set("normalBaseURL", server.base_url_mode0());
  platform::clock_use_virtual();
  LoginVC::screens.mainViewController = [] { return std::make_shared<ui::ViewController>(); };
  std::vector<std::string> screen_texts;
  auto read_screen = [&] {
    for (auto& text : ui::visible_texts(ui::key_window())) screen_texts.push_back(text);
    for (const auto& alert : ui::AlertView::shown()) screen_texts.push_back(alert->message);
  };

  // A login by hand: the password typed, shown as dots, sent, then kept by the screen.
  auto screen = std::make_shared<LoginVC>();
  ui::key_window().set_root_view_controller(screen);
  platform::RunLoop::main().run_for(1.0);
  ASSERT_TRUE(ui::tap(*screen->userEdit));
  screen->userEdit->type("13912345678");
  ASSERT_TRUE(ui::tap(*screen->passEdit));
  screen->passEdit->type(kPassword);
  read_screen();
  ASSERT_TRUE(ui::tap(*screen->loginButton));
  ASSERT_TRUE(platform::RunLoop::main().run_until(
      [&] { return ui::key_window().root_view_controller() != screen.get(); }, 15));
  EXPECT_EQ(platform::security::CredentialStore::shared().password(), kPassword);
  EXPECT_EQ(HandleSQLite().addNO(), 7);
  screen->contactsImport().wait();

  // The next start logs in with the remembered password and asks for the announcement.
  server.set_control({{"announcement", "系统公告内容"}});
  auto next = std::make_shared<LoginVC>();
  ui::key_window().set_root_view_controller(next);
  read_screen();
  platform::RunLoop::main().run_for(0.5);
  ASSERT_TRUE(platform::RunLoop::main().run_until([] { return ui::modal_alert_shown(); }, 15));
  read_screen();
  next->contactsImport().wait();

  configAPI api;
  bool done = false;
  server.set_control({{"fail", "no_answer"}, {"hang_seconds", 2}});
  serverRequest::send(
      api.requestSenderWithURL(api.api_BalanceQuery, {"action", "zhanghao", "mima"}, {"query", gUserName, gPassword}, 1),
      [&](const ServerReply&) { done = true; }, [&] { done = true; });
  ASSERT_TRUE(platform::RunLoop::main().run_until([&] { return done; }, 15));

  ASSERT_EQ(server.requests().size(), 3u);
  for (const auto& request : server.requests())
    EXPECT_NE(request.body.find(kPassword), std::string::npos) << "the server did get it";
  for (const auto& text : screen_texts) EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
  EXPECT_NE(std::find(screen_texts.begin(), screen_texts.end(), "13912345678"), screen_texts.end()) << "the screen was read";
  EXPECT_TRUE(std::filesystem::exists(home.file("config/kavoro/defaults.json")));
  EXPECT_TRUE(std::filesystem::exists(home.file("Documents/kavoro.db")));
  EXPECT_EQ(files_holding(home.path(), kPassword), std::vector<std::string>{});
  for (const auto& line : log_lines) EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
  EXPECT_FALSE(log_lines.empty()) << "the missing Secret Service was reported";

  platform::security::CredentialStore::shared().remove_password();
  LoginVC::screens.mainViewController = {};
  ui::reset_screen_for_testing();
  platform::clock_use_real();
  platform::log_set_sink({});
  HandleSQLite::closeForTesting();
  platform::UserDefaults::reset_standard();
  for (const char* key : {"app.documentsPath", "addressbook.permission", "addressbook.path", "accountServer.timeoutSeconds",
                          "normalBaseURL"})
    settings.remove(key);
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// A password chosen at registration and the one it is changed to go the same ways.
class PasswordSecrecyScreens : public app_test::AppScreenFixture {};

TEST_F(PasswordSecrecyScreens, ARegisteredAndAChangedPasswordReachOnlyTheServerAndTheCredentialStore) {
  const std::string chosen = "Reg1st-pw-77";
  const std::string changed = "Chg2nd-pw-88";
  std::vector<std::string> log_lines;
  platform::log_set_sink([&](platform::LogLevel, const std::string& line) { log_lines.push_back(line); });
  std::vector<std::string> screen_texts;
  auto read_screen = [&] {
    for (auto& text : ui::visible_texts(ui::key_window())) screen_texts.push_back(text);
    for (const auto& alert : ui::AlertView::shown()) screen_texts.push_back(alert->message);
  };
  std::shared_ptr<ui::NavigationController> more;
  LoginVC::screens.mainViewController = [&] { return more = std::make_shared<ui::NavigationController>(std::make_shared<keyNav>()); };

  auto login = load_login_and_wait();
  ASSERT_TRUE(ui::tap(*login->regAccount));
  auto reg = presented_by<RegVC>(*login);
  ASSERT_TRUE(reg);
  const std::string number = "13600000099";
  type_into(*reg->telEdit, number);
  ASSERT_TRUE(ui::tap(*reg->getBut));
  answer_alert();
  type_into(*reg->codeEdit, server->last_sms_code(number));
  type_into(*reg->passEdit, chosen);
  type_into(*reg->pass2Edit, chosen);
  read_screen();
  ASSERT_TRUE(ui::tap(*reg->sendBut));
  ASSERT_TRUE(wait_for([&] { return more != nullptr; }));
  EXPECT_EQ(platform::security::CredentialStore::shared().password(), chosen);
  answer_alert();

  auto change = std::make_shared<changePassVC>();
  more->push(change, false);
  type_into(*change->pass1, chosen);
  type_into(*change->pass2, changed);
  type_into(*change->pass3, changed);
  read_screen();
  ASSERT_TRUE(ui::tap(*change->sendBut));
  EXPECT_EQ(answer_alert(), "提示/密码修改成功/确定");
  EXPECT_EQ(platform::security::CredentialStore::shared().password(), changed);
  read_screen();
  step(30);  // the registration's countdown ends

  for (const std::string& secret : {chosen, changed}) {
    SCOPED_TRACE(secret);
    EXPECT_EQ(files_holding(dir.path(), secret), std::vector<std::string>{});
    for (const auto& text : screen_texts) EXPECT_EQ(text.find(secret), std::string::npos) << text;
    for (const auto& line : log_lines) EXPECT_EQ(line.find(secret), std::string::npos) << line;
  }
  EXPECT_TRUE(std::filesystem::exists(dir.file("config/kavoro/defaults.json")));
  platform::log_set_sink({});
}

}  // namespace
