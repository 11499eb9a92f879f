#pragma once
// What the dial pad's and the contacts tab's tests share, besides the world of every screen test
// (app_screen_fixture.h): a logged-in account, beside one without a rate and the review account
// at the simulator; the contacts database and address book of the test's own; the bundle's
// resources; the virtual sound hardware, which records the key tones; the network kind as a
// setting (and the probe host the loopback, so no name server is ever asked); and the tabs the
// screens sit in: a plain tab bar controller with the dial screen in tab 0 and the contacts screen
// in tab 1, each in a navigation controller, as the window's root, or the app's own tab shell.
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/keyTone.h"
#include "app/mainViewController.h"
#include "app/page1VC.h"
#include "app/selectPhoneVC.h"
#include "app_screen_fixture.h"
#include "platform/audio/virtual_audio_hardware.h"
#include "platform/foundation/application.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/tab_bar_controller.h"
#include "platform/uikit/touch.h"
#include "platform/uikit/window.h"

namespace app_test {

constexpr const char* kNoRateNumber = "13800000002";  // an account without a rate
constexpr const char* kNoRatePassword = "pw222222";
constexpr const char* kReviewNumber = "19900001234";  // the review account, by the prefix set below
constexpr const char* kReviewPassword = "pw199999";

class DialFixture : public AppScreenFixture {
 protected:
  static void SetUpTestSuite() {
    const nlohmann::json seed = {
        {"accounts",
         {{{"zhanghao", kNumber}, {"mima", kPassword}, {"yue", "12.30"}},
          {{"zhanghao", kNoRateNumber}, {"mima", kNoRatePassword}, {"yue", "1.00"}, {"rate", false}},
          {{"zhanghao", kReviewNumber}, {"mima", kReviewPassword}, {"yue", "3.00"}}}}};
    server = new AccountServerPeer(seed);
  }

  void SetUp() override {
    AppScreenFixture::SetUp();
    auto& settings = platform::Settings::shared();
    settings.set("bundle.resourcePath", std::string(SOFTPHONE_SOURCE_DIR) + "/app/resources");
    settings.set("network.reachability", "wifi");
    settings.set("reachabilityProbeHost", "127.0.0.1");
    settings.set("reviewAccountPrefix", "1990000");
    platform::audio::UseAudioHardware(hardware);
    log_in(kNumber, kPassword, 0);
  }

  void TearDown() override {
    keyTone::queue().wait_until_idle();
    // Every reply has come and its alert gone, so that nothing of this test reaches the next.
    wait_for([] { return !platform::Application::shared().network_activity_indicator_visible(); });
    step(2.5);
    tabs.reset();
    platform::audio::UseAudioHardware(nullptr);
    for (const char* key : {"bundle.resourcePath", "network.reachability", "reachabilityProbeHost", "reviewAccountPrefix"})
      platform::Settings::shared().remove(key);
    AppScreenFixture::TearDown();
  }

  // The account values as the login screen leaves them.
  static void log_in(const std::string& number, const std::string& password, int server_mode) {
    gUserName = number;
    gPassword = password;
    gYue = "￥12.30";
    gTouchuan = "0";
    gQuhao.clear();
    gSound = true;
    gDefCall = 0;
    gServerMode = server_mode;
    gBaseURL = server_mode == 1 ? server->base_url_mode1() : server->base_url_mode0();
    gRecentsChanged = false;
    gCallViewShown = false;
  }

  // The tab shell of a login, shown; the keypad comes up 0.4 s later.
  void open_tabs() {
    dial = std::make_shared<page1VC>();
    contacts = std::make_shared<selectPhoneVC>();
    tabs = std::make_shared<ui::TabBarController>();
    tabs->set_view_controllers(
        {std::make_shared<ui::NavigationController>(dial), std::make_shared<ui::NavigationController>(contacts)});
    ui::key_window().set_root_view_controller(tabs);
  }
  // The app's own tab shell of a login (mainViewController), shown.
  void open_shell() {
    auto shell = std::make_shared<mainViewController>();
    ui::key_window().set_root_view_controller(shell);
    tabs = shell;
    dial = std::static_pointer_cast<page1VC>(tab_root(0));
    contacts = std::static_pointer_cast<selectPhoneVC>(tab_root(1));
  }
  std::shared_ptr<ui::ViewController> tab_root(int index) const {
    return static_cast<ui::NavigationController&>(*tabs->view_controllers().at(static_cast<size_t>(index)))
        .view_controllers()
        .front();
  }
  // The tab shell with the keypad up.
  void open_dial_pad() {
    open_tabs();
    step(0.4);
  }

  // The key with the tag on the keypad, as a person taps it.
  bool tap_key(int tag) {
    ui::View* key = dial->clickCenter ? dial->clickCenter->view_with_tag(tag) : nullptr;
    return key && key != dial->clickCenter.get() && ui::tap(*key);
  }
  // Types the digits on the keypad.
  void type_digits(const std::string& digits) {
    for (char c : digits) ASSERT_TRUE(tap_key(c == '0' ? 11 : c - '0')) << c;
  }
  bool tap_call_key() { return tap_key(10); }

  // The shown alerts as "title/message/buttons,", oldest first; an alert may have no button.
  static std::vector<std::string> shown_alerts() {
    std::vector<std::string> out;
    for (const auto& alert : ui::AlertView::shown()) {
      std::string text = alert->title + "/" + alert->message + "/";
      for (const auto& button : alert->button_titles()) text += button + ",";
      out.push_back(text);
    }
    return out;
  }
  static bool tap_alert_button(const std::string& title) {
    return !ui::AlertView::shown().empty() && ui::AlertView::shown().back()->tap_button(title);
  }
  size_t key_tones() const {
    keyTone::queue().wait_until_idle();
    return hardware->played_sounds().size();
  }
  void import_contacts(const std::string& vcards) {
    write_book(vcards);
    ASSERT_GT(HandleSQLite().addNO(), 0);
  }
  void write_book(const std::string& vcards) {
    std::ofstream(dir.file("book.vcf")) << vcards;
    use_address_book(dir.file("book.vcf"));
  }

  std::shared_ptr<platform::audio::VirtualAudioHardware> hardware =
      std::make_shared<platform::audio::VirtualAudioHardware>(platform::audio::VirtualAudioHardwareConfig{});
  std::shared_ptr<page1VC> dial;
  std::shared_ptr<selectPhoneVC> contacts;
  std::shared_ptr<ui::TabBarController> tabs;
};

}  // namespace app_test
