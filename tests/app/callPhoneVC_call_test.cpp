// The in-call screen over the app's own engine, calling a second engine through the scrambling
// relay (the service's server) and kamailio on 127.0.0.1: sipcall answers in account scrambling
// mode, each side plays a tone into the call and records what it hears, and sox measures both.
// The app's clock is stepped along with real time while the peers work, and jumped ahead where
// only the screen's count matters.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "SipEngine/api/SipEngine.h"
#include "app/recentCalls.h"
#include "platform/audio/audio_session.h"
#include "platform/foundation/application.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "testing/support/kamailio.h"
#include "testing/support/ports.h"
#include "testing/support/scramble_relay.h"
#include "testing/support/sipcall_process.h"
#include "testing/support/sox_measure.h"
#include "tests/app/call_screen_fixture.h"

namespace {

using testing_support::Kamailio;
using testing_support::KamailioOptions;
using testing_support::Measure;
using testing_support::MeasureWav;
using testing_support::ScrambleRelayProcess;
using testing_support::SipcallProcess;

constexpr const char* kCaller = "13800000001";
constexpr const char* kCallerPassword = "pw138A";
constexpr const char* kCallee = "13900000002";
constexpr const char* kCalleePassword = "pw139B";
constexpr int kRate = 16000;

class LiveCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    make_tone(dir_.file("caller_tone.wav"), 600);
    make_tone(dir_.file("callee_tone.wav"), 1000);
  }
  void TearDown() override {
    ui_.tear_down();
    SipEngineManager::instance().Terminate();
    platform::audio::UseAudioHardware(nullptr);
    hardware_.reset();
    platform::clock_use_real();
    for (const char* key : {"engine.localAddress", "engine.reachabilityProbeAddress"})
      platform::Settings::shared().remove(key);
    callee_.stop();
  }

  static void make_tone(const std::string& path, int frequency) {
    ASSERT_EQ(0, testing_support::run_to_completion({"sox", "-n", "-r", "16000", "-b", "16", "-c", "1", path, "synth",
                                                     "4", "sine", std::to_string(frequency), "vol", "0.5"},
                                                    path + ".log", 10000));
  }

  // kamailio with both phones' accounts behind the relay, and the callee answering there.
  void start_peers(KamailioOptions options, const std::string& relay_accounts, const std::vector<std::string>& extra) {
    options.users = {{kCaller, kCallerPassword}, {kCallee, kCalleePassword}};
    ASSERT_TRUE(kamailio_.start(options)) << kamailio_.log();
    ASSERT_TRUE(relay_.start(kamailio_.port(), {"account", relay_accounts, ""})) << relay_.log();
    std::vector<std::string> arguments = {"--server", relay_.address(), "--user", kCallee, "--answer", "--scramble",
                                          "account", "--play", dir_.file("callee_tone.wav"), "--record",
                                          dir_.file("callee_heard.wav")};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    ASSERT_GT(callee_.start("callee", kCalleePassword, arguments), 0);
    ASSERT_TRUE(callee_.wait_line("registration 2 200", 8000)) << callee_.log() << relay_.log();
  }
  std::string relay_accounts(const std::string& caller_password = kCallerPassword) const {
    return std::string(kCaller) + ":" + caller_password + "," + kCallee + ":" + kCalleePassword;
  }

  // The app as it starts: its engine on the phone's sound device, here the virtual hardware
  // playing the caller's tone and recording what the caller hears.
  void start_app() {
    platform::clock_use_virtual();
    platform::audio::AudioSessionReset();
    platform::audio::VirtualAudioHardwareConfig config;
    config.capture_wav = dir_.file("caller_tone.wav");
    config.loop_capture = true;
    config.render_wav = dir_.file("caller_heard.wav");
    config.real_time = true;
    hardware_ = std::make_shared<platform::audio::VirtualAudioHardware>(config);
    platform::audio::UseAudioHardware(hardware_);
    platform::Settings::shared().set("engine.localAddress", "127.0.0.1");
    platform::Settings::shared().set("engine.reachabilityProbeAddress", "127.0.0.1");
    SipEngineManager::instance().Init();
    SipEngineManager::instance().LoadConfig();
    ui_.set_up(kCaller, kCallerPassword, "127.0.0.1", relay_.port());
  }
  SipEngine* engine() const { return SipEngineManager::instance().getSipEngine(); }

  // The app's loop and clock go on with real time (in 20 ms steps) until done or the time-out.
  bool live_until(const std::function<bool()>& done, double timeout_s = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      platform::RunLoop::main().run_for(0.02);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  void live(double seconds) { live_until([] { return false; }, seconds); }
  // Every text the status line showed, once each, in order.
  bool live_watching(const std::function<bool()>& done, double timeout_s = 10) {
    return live_until(
        [&] {
          const std::string now = ui_.screen->tipslabel->text;
          if (statuses_.empty() || statuses_.back() != now) statuses_.push_back(now);
          return done();
        },
        timeout_s);
  }
  std::string status() const { return ui_.screen->tipslabel->text; }
  // The texts appeared in this order, maybe with others between.
  bool in_order(const std::vector<std::string>& texts) const {
    auto next = statuses_.begin();
    for (const std::string& text : texts) {
      next = std::find(next, statuses_.end(), text);
      if (next++ == statuses_.end()) return false;
    }
    return true;
  }
  std::string logs() const { return callee_.log() + relay_.log(); }

  testing_support::TempDir dir_{"live-call"};
  Kamailio kamailio_;
  ScrambleRelayProcess relay_;
  SipcallProcess callee_;
  std::shared_ptr<platform::audio::VirtualAudioHardware> hardware_;
  CallScreenHarness ui_;
  std::vector<std::string> statuses_;
};

// Seconds of what the caller heard, by the frames its hardware had played out.
double heard_seconds(const platform::audio::VirtualAudioHardware& hardware) {
  return static_cast<double>(hardware.rendered_frames()) / kRate;
}

TEST_F(LiveCallTest, ADirectCallFromOpeningToHangUpCarriesVoiceBothWays) {
  KamailioOptions registrar;
  registrar.strip_prefixes = {"90"};
  start_peers(registrar, relay_accounts(), {"--answer-after", "1", "--hold-after", "1", "--resume-after", "2"});
  start_app();
  gTouchuan = "1";
  recentCalls::store(kCaller, {{{"fangshi", "直拨"}, {"tel", kCallee}, {"name", "李四"}, {"timerStr", "0秒"}}});
  // Still registered from before: the screen unregisters first, and registers again after.
  engine()->SetAccountEncryption(1);
  engine()->SipRegisterWithPort(kCaller, kCallerPassword, "", "127.0.0.1", relay_.port());
  ASSERT_TRUE(live_until([&] { return engine()->IsSipRegistered(); })) << logs();

  ui_.open(kCallee, "李四", true);
  ASSERT_TRUE(live_watching([&] { return status() == "通话中…"; }, 15)) << status() << logs();
  EXPECT_TRUE(in_order({"正在发起请求…", "发起请求成功，正在拨号…", "正在响铃…", "通话中…"}));
  // Registered, removed, then registered again half a second after the cleared event: each
  // REGISTER is challenged once.
  const std::vector<std::string> registers = relay_.lines_with("user=" + std::string(kCaller) + " | REGISTER");
  ASSERT_GE(registers.size(), 6u) << relay_.log();
  EXPECT_GE(std::stod(registers[4]) - std::stod(registers[3]), 0.5) << relay_.log();
  EXPECT_FALSE(relay_.lines_with("| INVITE sip:90" + std::string(kCallee) + "@").empty()) << relay_.log();
  EXPECT_TRUE(callee_.has_line("new_call 1 " + std::string(kCaller) + " 0")) << callee_.log();
  for (const std::string& socket : testing_support::udp_local_addresses_of(getpid()))
    EXPECT_EQ(socket.rfind("127.0.0.1:", 0), 0u) << "the app listens on loopback only: " << socket;
  EXPECT_EQ(platform::audio::PlayedSystemSounds(), (std::vector<SystemSoundID>{kSystemSoundID_Vibrate}));
  EXPECT_TRUE(platform::Application::shared().idle_timer_disabled());
  EXPECT_TRUE(platform::Application::shared().proximity_monitoring_enabled());

  // The callee holds and resumes the call a second in: the count starts again, on one timer.
  ASSERT_TRUE(live_watching([&] { return status() == "3秒"; })) << status();
  EXPECT_TRUE(in_order({"通话中…", "1秒", "通话中…", "1秒", "2秒", "3秒"}));
  EXPECT_TRUE(callee_.has_line("paused") && callee_.has_line("resume")) << callee_.log();
  const double heard_before_mute = heard_seconds(*hardware_);

  ASSERT_TRUE(ui_.tap_text("静音"));
  live(1.0);
  const double muted_until = heard_seconds(*hardware_);
  ASSERT_TRUE(ui_.tap_text("静音"));
  ASSERT_TRUE(ui_.tap_text("免提"));
  EXPECT_EQ(hardware_->route(), platform::audio::AudioRoute::kSpeaker);
  ASSERT_TRUE(ui_.tap_text("听筒"));
  EXPECT_EQ(hardware_->route(), platform::audio::AudioRoute::kReceiver);

  ASSERT_TRUE(ui_.tap_text("键盘"));
  for (const char* key : {"1", "#"}) {
    ASSERT_TRUE(ui_.tap_text(key));
    live(0.4);
  }
  EXPECT_TRUE(live_until([&] { return callee_.has_line("dtmf 35 #"); })) << callee_.log();
  EXPECT_TRUE(callee_.has_line("dtmf 49 1")) << callee_.log();
  EXPECT_EQ(hardware_->played_sounds().size(), 2u) << "a key tone for each key";
  ASSERT_TRUE(ui_.tap_text("关闭键盘"));

  // The count on to a minute at once: the call itself only hears the pump run.
  const int counted = std::stoi(status());
  platform::RunLoop::main().run_for(59 - counted);
  EXPECT_EQ(status(), "59秒");
  live_until([&] { return status() != "59秒"; }, 2);
  EXPECT_EQ(status(), "1分0秒");

  ASSERT_TRUE(ui_.tap_text("结束通话"));
  EXPECT_FALSE(ui_.shown());
  // The engine's end event met the hang-up: the screen vibrated and said so once more.
  EXPECT_EQ(status(), "通话结束");
  EXPECT_EQ(platform::audio::PlayedSystemSounds(), std::vector<SystemSoundID>(3, kSystemSoundID_Vibrate))
      << "two media starts and the end";
  EXPECT_EQ(ui_.opener->appeared, 1);
  EXPECT_FALSE(engine()->IsSipRegistered());
  EXPECT_EQ(SipEngineManager::instance().callDelegate(), nullptr);
  EXPECT_FALSE(platform::Application::shared().idle_timer_disabled());
  EXPECT_FALSE(platform::Application::shared().proximity_monitoring_enabled());
  EXPECT_EQ(recentCalls::load(kCaller)[0]["timerStr"], "1分0秒");
  EXPECT_TRUE(gRecentsChanged);
  EXPECT_EQ(callee_.wait(10000), 0) << callee_.log();
  EXPECT_TRUE(callee_.has_line("ended")) << callee_.log();

  platform::audio::UseAudioHardware(nullptr);
  hardware_.reset();  // closes the caller's recording
  const Measure callee_heard = MeasureWav(dir_.file("callee_heard.wav"), 1.5, 1.0);
  EXPECT_NEAR(callee_heard.frequency, 600, 60) << callee_heard.sox_output;
  EXPECT_GT(callee_heard.rms_db, -45) << callee_heard.sox_output;
  const Measure caller_heard = MeasureWav(dir_.file("caller_heard.wav"), heard_before_mute - 1.0, 1.0);
  EXPECT_NEAR(caller_heard.frequency, 1000, 60) << caller_heard.sox_output;
  EXPECT_GT(caller_heard.rms_db, -45) << caller_heard.sox_output;
  const Measure muted = MeasureWav(dir_.file("caller_heard.wav"), heard_before_mute + 0.3, muted_until - heard_before_mute - 0.4);
  EXPECT_LT(muted.rms_db, -80) << "nothing heard while muted\n" << muted.sox_output;
}

// The test server's prefix, and a registrar that grants two seconds: the phone registers again
// every second of the call, and each success reaches the screen, which neither dials again nor
// puts the registration's text over the call.
TEST_F(LiveCallTest, RegistrationRefreshesDuringTheCallLeaveItAlone) {
  KamailioOptions registrar;
  registrar.strip_prefixes = {"50", "30"};
  registrar.extra_modparams = "modparam(\"registrar\", \"min_expires\", 1)\nmodparam(\"registrar\", \"max_expires\", 2)";
  start_peers(registrar, relay_accounts(), {});
  start_app();
  gServerMode = 1;
  ui_.open(kCallee, "键盘拨号", true);
  ASSERT_TRUE(live_watching([&] { return status() == "1秒"; }, 15)) << status() << logs();
  const std::string caller = "user=" + std::string(kCaller);
  const size_t invites = relay_.lines_with(caller + " | INVITE").size();
  const size_t registers = relay_.lines_with(caller + " | REGISTER").size();
  ASSERT_TRUE(live_watching([&] { return status() == "5秒"; })) << status();
  EXPECT_GE(relay_.lines_with(caller + " | REGISTER").size(), registers + 3) << relay_.log();
  EXPECT_EQ(relay_.lines_with(caller + " | INVITE").size(), invites) << relay_.log();
  EXPECT_FALSE(relay_.lines_with("| INVITE sip:30" + std::string(kCallee) + "@").empty()) << relay_.log();
  EXPECT_TRUE(in_order({"1秒", "2秒", "3秒", "4秒", "5秒"}));
  EXPECT_EQ(std::count(statuses_.begin(), statuses_.end(), "发起请求成功，正在拨号…"), 1);
  ASSERT_TRUE(ui_.tap_text("结束通话"));
  EXPECT_EQ(callee_.wait(10000), 0) << callee_.log();
}

// The registrar refuses the password: the screen shows its code and stays until the user ends it.
TEST_F(LiveCallTest, ARefusedRegistrationShowsTheCodeAndStays) {
  start_peers({}, relay_accounts("wrong1"), {});
  start_app();
  gPassword = "wrong1";
  ui_.open(kCallee, "李四", true);
  // Refused three times, the account reports 403.
  ASSERT_TRUE(live_watching([&] { return status().rfind("请求失败", 0) == 0; }, 15)) << status() << relay_.log();
  EXPECT_EQ(status(), "请求失败，错误代码 403");
  live(1);
  EXPECT_TRUE(ui_.shown());
  EXPECT_TRUE(relay_.lines_with("| INVITE").empty()) << relay_.log();
  ASSERT_TRUE(ui_.tap_text("结束通话"));
  EXPECT_FALSE(ui_.shown());
}

}  // namespace
