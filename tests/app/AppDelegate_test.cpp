// The app's start-up run in-process from its entry point, on the stepped clock against the
// account-server simulator on 127.0.0.1: the system-version check, the order of its steps over a
// recording double of the engine, the wallet's return hooked in, and a login by hand that ends
// on the dial tab with the real engine started on loopback.
#include "app/AppDelegate.h"

#include <gtest/gtest.h>

#include <optional>

#include "app/account_values.h"
#include "app/mainViewController.h"
#include "app/page1VC.h"
#include "app_screen_fixture.h"
#include "platform/audio/virtual_audio_hardware.h"
#include "platform/foundation/application.h"
#include "platform/foundation/clock.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/app/bridge/bridge_fixture.h"

namespace {

using app_test::kNumber;
using app_test::kPassword;

class StartUpTest : public app_test::AppScreenFixture {
 protected:
  void SetUp() override {
    AppScreenFixture::SetUp();
    // The start-up's own values: a process whose login screen has not yet loaded.
    gAppVersion.clear();
    gSystemVersion = 0;
    LoginVC::screens.mainViewController = {};
    platform::audio::UseAudioHardware(std::make_shared<platform::audio::VirtualAudioHardware>(
        platform::audio::VirtualAudioHardwareConfig{}));
  }
  void TearDown() override {
    AppScreenFixture::TearDown();
    restore_real_engine(bridge);
    platform::audio::UseAudioHardware(nullptr);
    for (const char* key : {"bundle.version", "engine.localAddress"}) platform::Settings::shared().remove(key);
  }

  // The next Init makes a recording double; it notes whether the login screen had loaded by then.
  void use_recording_engine() {
    SipEngineManager::EngineFactory factory = recording_engine_factory(made_, engines_made_);
    factory.create = [this, create = factory.create] {
      login_loaded_at_init_ = LoginVC::sharedManager() != nullptr;
      return create();
    };
    bridge.setEngineFactory(factory);
  }
  // The start-up as the program runs it; the exit hook notes the status and the clock.
  void start_up() {
    delegate_.application_didFinishLaunchingWithOptions();
    if (delegate_.loginVC) loaded.push_back(delegate_.loginVC);
  }

  SipEngineManager& bridge = SipEngineManager::instance();
  std::unique_ptr<RecordingSipEngine> made_ = std::make_unique<RecordingSipEngine>();
  RecordingSipEngine* const engine_ = made_.get();
  int engines_made_ = 0;
  std::optional<bool> login_loaded_at_init_;
  std::optional<int> exit_status_;
  int64_t exit_at_ms_ = 0;
  AppDelegate delegate_{[this](int status) {
    exit_status_ = status;
    exit_at_ms_ = platform::clock_now_ms();
  }};
};

TEST_F(StartUpTest, BelowIOS5TheStartUpSaysWhyWaitsThreeSecondsAndEnds) {
  struct Case {
    const char* system_version;
    double read_as;
    bool exits;
  };
  for (const Case& c : std::vector<Case>{{"4.3", 4.3, true}, {"4.9.1", 4.9, true}, {"5.0", 5.0, false}, {"7.1", 7.1, false}}) {
    SCOPED_TRACE(c.system_version);
    ui::reset_screen_for_testing();
    restore_real_engine(bridge);
    made_ = std::make_unique<RecordingSipEngine>();
    engines_made_ = 0;
    exit_status_.reset();
    delegate_.loginVC.reset();
    use_recording_engine();
    platform::Settings::shared().set("device.systemVersion", c.system_version);
    const int64_t started_ms = platform::clock_now_ms();

    start_up();
    EXPECT_DOUBLE_EQ(gSystemVersion, c.read_as);
    if (c.exits) {
      EXPECT_EQ(alerts(), std::vector<std::string>{"提示/本软件需要IOS 5.0以上系统，您的手机版本太低！/退出软件"});
      ASSERT_TRUE(exit_status_);
      EXPECT_EQ(*exit_status_, 0);
      EXPECT_EQ(exit_at_ms_ - started_ms, 3000);
      EXPECT_EQ(ui::key_window().root_view_controller(), nullptr) << "no login screen";
      EXPECT_EQ(engines_made_, 0) << "no engine";
    } else {
      EXPECT_TRUE(alerts().empty());
      EXPECT_FALSE(exit_status_);
      EXPECT_EQ(ui::key_window().root_view_controller(), delegate_.loginVC.get());
      EXPECT_EQ(engines_made_, 1);
    }
  }
}

// The login screen loads before the engine starts, so that the server mode and the account are
// known by then.
TEST_F(StartUpTest, TheLoginScreenIsTheRootBeforeTheEngineStarts) {
  platform::Settings::shared().set("bundle.version", "2.3");
  use_recording_engine();
  start_up();
  EXPECT_EQ(gAppVersion, "2.3");
  ASSERT_TRUE(delegate_.loginVC);
  EXPECT_EQ(delegate_.window, &ui::key_window());
  EXPECT_EQ(ui::key_window().root_view_controller(), delegate_.loginVC.get());
  EXPECT_EQ(ui::key_window().background, ui::Color::white());
  EXPECT_EQ(LoginVC::sharedManager(), delegate_.loginVC);
  EXPECT_EQ(login_loaded_at_init_, true);
  EXPECT_EQ(engine_->count("Init"), 1);
  EXPECT_TRUE(bridge.getSipEngine());
  EXPECT_TRUE(platform::Application::shared().handle_open_url("AlipaySdkKavoro://safepay/?x")) << "the wallet's return";
}

// A person opens the app, logs in by hand and sees the dial tab; the engine is the real one, on
// loopback.
TEST_F(StartUpTest, ALoginByHandAfterTheStartUpShowsTheDialTab) {
  platform::Settings::shared().set("engine.localAddress", "127.0.0.1");
  start_up();
  ASSERT_TRUE(bridge.getSipEngine()) << "the real engine is up";
  step(1.0);  // the splash fades
  LoginVC& login = *delegate_.loginVC;
  fill_in_login(login, kNumber, kPassword);
  ASSERT_TRUE(ui::tap(*login.loginButton));
  ASSERT_TRUE(wait_for([] { return dynamic_cast<mainViewController*>(ui::key_window().root_view_controller()); }));

  auto shell = mainViewController::sharedManager();
  ASSERT_TRUE(shell);
  EXPECT_EQ(ui::key_window().root_view_controller(), shell.get());
  EXPECT_EQ(shell->selected_index(), 0);
  auto dial = page1VC::sharedManager();
  ASSERT_TRUE(dial);
  EXPECT_TRUE(ui::is_on_screen(dial->view()));
  EXPECT_TRUE(ui::find_text(shell->view(), "拨号键盘"));
  EXPECT_TRUE(ui::find_text(shell->view(), "通讯录"));
  EXPECT_EQ(gYue, "￥12.30");
}

}  // namespace
