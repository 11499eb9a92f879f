// The in-call screen over a recording double of the engine, on the stepped clock, used as a person
// would: registering, the dial prefix, each state in the status line, the call's seconds, the
// panel's buttons and the DTMF keypad, ending once, and what it leaves behind when it goes.
#include "app/callPhoneVC.h"

#include "app/recentCalls.h"
#include "platform/foundation/application.h"
#include "platform/foundation/run_loop.h"
#include "tests/app/bridge/bridge_fixture.h"
#include "tests/app/call_screen_fixture.h"

namespace {

const char* const kCallee = "13800000000";

class CallScreenTest : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    start_up();
    ui_.set_up("13800000001", "secret", "127.0.0.1", 5070);
    platform::audio::UseAudioHardware(hardware_);
    engine->forget_calls();
  }
  void TearDown() override {
    ui_.tear_down();
    platform::audio::UseAudioHardware(nullptr);
    BridgeTest::TearDown();
  }
  void run(double seconds) { platform::RunLoop::main().run_for(seconds); }
  // The pump ticks every 0.1 s from the start-up, and every run here lasts whole ticks: the event
  // arrives at the end of the run.
  void send(std::function<void(SipEngineStateObserver&)> event) {
    engine->queue_event(std::move(event));
    run(0.1);
  }
  void registration(int state, int code = 0) {
    send([=](SipEngineStateObserver& o) { o.OnRegistrationState(state, code); });
  }
  // Opens the screen and lets it register and dial.
  std::shared_ptr<callPhoneVC> dialled(const std::string& tel = kCallee, bool created_entry = true) {
    auto screen = ui_.open(tel, "张三", created_entry);
    run(0.5);
    registration(RegistrationProgress, 100);
    registration(RegistrationOk, 200);
    return screen;
  }
  std::string status() const { return ui_.screen->tipslabel->text; }
  std::vector<std::string> engine_use() const {
    return engine->calls_without({"Iterate", "IsSipRegistered", "IsIncomingCall"});
  }

  CallScreenHarness ui_;
  std::shared_ptr<platform::audio::VirtualAudioHardware> hardware_ =
      std::make_shared<platform::audio::VirtualAudioHardware>(platform::audio::VirtualAudioHardwareConfig{});
};

struct PrefixCase {
  int server_mode;
  const char* pass_through;
  const char* dialled;
  const char* caller_id_title;
  const char* caller_id_image;
  friend void PrintTo(const PrefixCase& prefix, std::ostream* out) { *out << prefix.dialled; }
};

class PrefixTest : public CallScreenTest, public ::testing::WithParamInterface<PrefixCase> {};

TEST_P(PrefixTest, RegistersScrambledThenDialsWithTheCallerIdPrefix) {
  gServerMode = GetParam().server_mode;
  gTouchuan = GetParam().pass_through;
  auto screen = ui_.open(kCallee, "张三", true);
  run(0.1);
  EXPECT_EQ(screen->namelabel->text, "张三");
  ui::Button* caller_id = ui_.button_titled(GetParam().caller_id_title);
  ASSERT_NE(caller_id, nullptr);
  EXPECT_EQ(caller_id->image(), ui::Image::named(GetParam().caller_id_image));
  EXPECT_TRUE(engine_use().empty()) << "nothing before 0.5 s";
  run(0.4);
  EXPECT_EQ(engine_use(), (std::vector<std::string>{"SetAccountEncryption(1)",
                                                    "SipRegisterWithPort(13800000001,secret,,127.0.0.1,5070)"}));
  registration(RegistrationProgress, 100);
  EXPECT_EQ(status(), "正在发起请求…");
  registration(RegistrationOk, 200);
  EXPECT_EQ(status(), "发起请求成功，正在拨号…");
  EXPECT_EQ(engine->calls_named("MakeCallWithUserData"),
            (std::vector<std::string>{std::string("MakeCallWithUserData(") + GetParam().dialled + ",0,0)"}));
}

INSTANTIATE_TEST_SUITE_P(ModesAndPassThrough, PrefixTest,
                         ::testing::Values(PrefixCase{1, "1", "5013800000000", "显号", "call1d"},
                                           PrefixCase{1, "0", "3013800000000", "不显号", "call1"},
                                           PrefixCase{0, "1", "9013800000000", "显号", "call1d"},
                                           PrefixCase{0, "0", "13800000000", "不显号", "call1"}));

TEST_F(CallScreenTest, OpenedWhileRegisteredItUnregistersAndRegistersAgainHalfASecondAfterTheClearedEvent) {
  engine->registered = true;
  ui_.open(kCallee, "张三", true);
  run(0.5);
  EXPECT_EQ(engine_use(), (std::vector<std::string>{"SipUnregister"}));
  engine->registered = false;
  registration(RegistrationCleared, 99);
  EXPECT_EQ(status(), "");
  run(0.4);
  EXPECT_TRUE(engine->calls_named("SipRegisterWithPort").empty());
  run(0.1);
  EXPECT_EQ(engine->calls_named("SipRegisterWithPort").size(), 1u);
  registration(RegistrationOk, 200);
  EXPECT_EQ(engine->calls_named("MakeCallWithUserData").size(), 1u);
}

TEST_F(CallScreenTest, AnIncomingCallIsAnsweredInsteadOfDialling) {
  engine->incoming = true;
  dialled();
  EXPECT_EQ(engine->calls_named("AnswerCall"), (std::vector<std::string>{"AnswerCall(0)"}));
  EXPECT_TRUE(engine->calls_named("MakeCallWithUserData").empty());
}

TEST_F(CallScreenTest, AKeypadNumberShowsItselfAndFourCharactersAreNotDialled) {
  for (const char* tel : {"1234", "一二三四"}) {
    auto screen = ui_.open(tel, "键盘拨号", true);
    run(0.5);
    registration(RegistrationOk, 200);
    EXPECT_EQ(screen->namelabel->text, tel);
    EXPECT_EQ(status(), "发起请求成功，正在拨号…");
    EXPECT_TRUE(engine->calls_named("MakeCallWithUserData").empty()) << tel;
    ASSERT_TRUE(ui_.tap_text("结束通话"));
    run(0.5);
  }
}

// Every refresh of the registration reports again; none may register, dial or hold the call
// again, nor put the registration's texts over the call's state.
TEST_F(CallScreenTest, RegistrationEventsDuringTheCallLeaveItAlone) {
  dialled();
  send([](SipEngineStateObserver& o) { o.OnCallProcessing(); });
  engine->forget_calls();
  for (int state : {RegistrationOk, RegistrationProgress, RegistrationOk, RegistrationFailed, RegistrationCleared})
    registration(state, state == RegistrationFailed ? 408 : 200);
  run(2.0);
  EXPECT_EQ(status(), "正在连接被叫…");
  EXPECT_TRUE(engine_use().empty()) << engine_use().front();
}

TEST_F(CallScreenTest, FailedRegistrationShowsItsCodeAndStaysOpen) {
  ui_.open(kCallee, "张三", true);
  run(0.5);
  registration(RegistrationFailed, 403);
  EXPECT_EQ(status(), "请求失败，错误代码 403");
  run(10);
  EXPECT_TRUE(ui_.shown());
  EXPECT_TRUE(engine->calls_named("MakeCallWithUserData").empty());
}

struct StateCase {
  std::function<void(SipEngineStateObserver&)> event;
  const char* status;
};

TEST_F(CallScreenTest, EachCallStateShowsInTheStatusLine) {
  dialled();
  const std::vector<StateCase> cases = {
      {[](SipEngineStateObserver& o) { o.OnCallProcessing(); }, "正在连接被叫…"},
      {[](SipEngineStateObserver& o) { o.OnCallRinging(1); }, "正在响铃…"},
      {[](SipEngineStateObserver& o) { o.OnCallMediaStreamsConnected(1); }, "对方正在响铃…"},
      {[](SipEngineStateObserver& o) { o.OnCallConnected(); }, "对方正在响铃…"},
      {[](SipEngineStateObserver& o) { o.OnCallPaused(); }, "呼叫保持"},
      {[](SipEngineStateObserver& o) { o.OnCallResume(); }, "呼叫恢复"},
      {[](SipEngineStateObserver& o) { o.OnCallPausedByRemote(); }, "呼叫被保持"},
      {[](SipEngineStateObserver& o) { o.OnCallResumeByRemote(); }, "呼叫被恢复"},
      {[](SipEngineStateObserver& o) { o.OnNetworkQuality(90, "1.00"); }, "呼叫被恢复"},
  };
  for (const StateCase& c : cases) {
    send(c.event);
    EXPECT_EQ(status(), c.status);
  }
}

TEST_F(CallScreenTest, TheSecondsCountFromTheMediaStartWithoutAnHourUnit) {
  dialled();
  send([](SipEngineStateObserver& o) { o.OnCallStreamsRunning(0); });
  EXPECT_EQ(status(), "通话中…");
  EXPECT_EQ(platform::audio::PlayedSystemSounds(), (std::vector<SystemSoundID>{kSystemSoundID_Vibrate}));
  const std::vector<std::pair<double, const char*>> ticks = {{1, "1秒"}, {58, "59秒"}, {1, "1分0秒"},
                                                              {15, "1分15秒"}, {3540, "60分15秒"}};
  for (const auto& [seconds, text] : ticks) {
    run(seconds);
    EXPECT_EQ(status(), text);
    EXPECT_EQ(ui_.screen->timerStr(), text);
  }
}

// After a hold and resume the count starts again from 1, on one timer: the old one is stopped.
TEST_F(CallScreenTest, ASecondMediaStartReplacesTheCallTimer) {
  dialled();
  send([](SipEngineStateObserver& o) { o.OnCallStreamsRunning(0); });
  run(3);
  EXPECT_EQ(status(), "3秒");
  send([](SipEngineStateObserver& o) { o.OnCallStreamsRunning(0); });
  run(1);
  EXPECT_EQ(status(), "1秒");
  run(1);
  EXPECT_EQ(status(), "2秒");
}

// A call of 59 s and one of 60 s, hung up by the user; the duration goes into the entry the dial
// pad wrote for this call, and the dial pad refreshes when the screen is gone.
TEST_F(CallScreenTest, TheCallsDurationGoesIntoItsRecentEntry) {
  for (const auto& [seconds, recorded] : std::vector<std::pair<int, const char*>>{{59, "59秒"}, {60, "1分0秒"}}) {
    recentCalls::store(gUserName, {{{"fangshi", "直拨"}, {"tel", kCallee}, {"timerStr", "0秒"}},
                                   {{"fangshi", "直拨"}, {"tel", "010"}, {"timerStr", "5秒"}}});
    gRecentsChanged = false;
    ui_.opener->appeared = 0;
    dialled();
    send([](SipEngineStateObserver& o) { o.OnCallStreamsRunning(0); });
    run(seconds);
    ASSERT_TRUE(ui_.tap_text("结束通话"));
    const nlohmann::json list = recentCalls::load(gUserName);
    EXPECT_EQ(list[0]["timerStr"], recorded);
    EXPECT_EQ(list[0]["tel"], kCallee);
    EXPECT_EQ(list[1]["timerStr"], "5秒");
    EXPECT_TRUE(gRecentsChanged);
    EXPECT_EQ(ui_.opener->appeared, 1);
  }
}

struct EntryCase {
  const char* what;
  bool created_entry;
  nlohmann::json stored;
  bool written;
  friend void PrintTo(const EntryCase& entry, std::ostream* out) { *out << entry.what; }
};

class RecentEntryTest : public CallScreenTest, public ::testing::WithParamInterface<EntryCase> {};

// A screen whose opener wrote no entry (a service line of the more tab) leaves every entry as it
// was: the newest one is another call's.
TEST_P(RecentEntryTest, OnlyTheEntryOfThisCallGetsTheDuration) {
  recentCalls::store(gUserName, GetParam().stored);
  dialled(kCallee, GetParam().created_entry);
  send([](SipEngineStateObserver& o) { o.OnCallStreamsRunning(0); });
  run(7);
  send([](SipEngineStateObserver& o) { o.OnCallEnded(); });
  EXPECT_FALSE(ui_.shown());
  nlohmann::json expected = GetParam().stored;
  if (GetParam().written) expected[0]["timerStr"] = "7秒";
  EXPECT_EQ(recentCalls::load(gUserName), expected) << GetParam().what;
  EXPECT_EQ(gRecentsChanged, GetParam().written) << GetParam().what;
}

const nlohmann::json kTwoEntries = {{{"fangshi", "回拨"}, {"tel", "010"}, {"timerStr", "0秒"}},
                                    {{"fangshi", "直拨"}, {"tel", "020"}, {"timerStr", "9秒"}}};

INSTANTIATE_TEST_SUITE_P(Entries, RecentEntryTest,
                         ::testing::Values(EntryCase{"this call's entry", true, kTwoEntries, true},
                                           EntryCase{"no entry of this call", false, kTwoEntries, false},
                                           EntryCase{"empty list", true, nlohmann::json::array(), false},
                                           EntryCase{"newest not a dictionary", true, {"x", {{"tel", "1"}}}, false}));

TEST_F(CallScreenTest, ACallThatNeverRanRecordsNoSeconds) {
  recentCalls::store(gUserName, kTwoEntries);
  dialled();
  send([](SipEngineStateObserver& o) { o.OnCallFailed(486); });
  EXPECT_FALSE(ui_.shown());
  EXPECT_EQ(recentCalls::load(gUserName)[0]["timerStr"], "0秒");
}

// The user's hang-up waits half a second with the pump running: the engine's end event comes in
// meanwhile, and the screen still closes only once.
TEST_F(CallScreenTest, AHangUpThatMeetsTheEndEventClosesOnce) {
  dialled();
  send([](SipEngineStateObserver& o) { o.OnCallStreamsRunning(0); });
  engine->registered = true;
  engine->queue_event([](SipEngineStateObserver& o) { o.OnCallEnded(); });
  ASSERT_TRUE(ui_.tap_text("结束通话"));
  EXPECT_FALSE(ui_.shown());
  EXPECT_EQ(engine->count("TerminateCall"), 1);
  EXPECT_EQ(ui_.opener->appeared, 1);
  EXPECT_EQ(ui_.opener->disappeared, 1);
  EXPECT_EQ(platform::audio::PlayedSystemSounds().size(), 2u) << "media start and end";
  EXPECT_EQ(status(), "通话结束");
  EXPECT_EQ(engine->calls_named("SipUnregister").size(), 1u);
}

// The end event comes from inside the pump: the close waits its half second there, without the
// pump; the events that came meanwhile arrive after it, to no screen.
TEST_F(CallScreenTest, TheEndEventClosesTheScreenAfterHalfASecond) {
  auto screen = dialled();
  const int64_t before = platform::clock_now_ms();
  engine->queue_event([&](SipEngineStateObserver& o) {
    o.OnCallEnded();
    o.OnCallRinging(0);
  });
  run(0.1);
  EXPECT_GE(platform::clock_now_ms() - before, 600);
  EXPECT_EQ(engine->deepest_iterate, 1) << "the pump is not entered from inside itself";
  EXPECT_FALSE(ui_.shown());
  EXPECT_EQ(screen->tipslabel->text, "通话结束");
  EXPECT_EQ(SipEngineManager::instance().callDelegate(), nullptr);
}

TEST_F(CallScreenTest, WhileShownTheScreenStaysLitAndWatchesProximity) {
  platform::Application& app = platform::Application::shared();
  dialled();
  EXPECT_TRUE(gCallViewShown);
  EXPECT_TRUE(app.idle_timer_disabled());
  EXPECT_TRUE(app.proximity_monitoring_enabled());
  ASSERT_TRUE(ui_.tap_text("结束通话"));
  EXPECT_FALSE(gCallViewShown);
  EXPECT_FALSE(app.idle_timer_disabled());
  EXPECT_FALSE(app.proximity_monitoring_enabled());
  EXPECT_EQ(SipEngineManager::instance().callDelegate(), nullptr);
  EXPECT_EQ(SipEngineManager::instance().registrationDelegate(), nullptr);
  EXPECT_TRUE(engine->calls_named("SipUnregister").empty()) << "not registered: nothing to remove";
}

// Ended before the registration came back: the registration that arrives during the close dials
// nothing, and nothing registers again.
TEST_F(CallScreenTest, AScreenEndedWhileRegisteringDialsNothing) {
  ui_.open(kCallee, "张三", true);
  run(0.5);
  engine->queue_event([](SipEngineStateObserver& o) { o.OnRegistrationState(RegistrationOk, 200); });
  engine->queue_event([](SipEngineStateObserver& o) { o.OnRegistrationState(RegistrationCleared, 99); });
  ASSERT_TRUE(ui_.tap_text("结束通话"));
  run(2);
  EXPECT_TRUE(engine->calls_named("MakeCallWithUserData").empty());
  EXPECT_EQ(engine->calls_named("SipRegisterWithPort").size(), 1u);
}

TEST_F(CallScreenTest, FailedCallClosesWithoutAText) {
  dialled();
  send([](SipEngineStateObserver& o) { o.OnCallRinging(0); });
  send([](SipEngineStateObserver& o) { o.OnCallFailed(486); });
  EXPECT_FALSE(ui_.shown());
  EXPECT_EQ(status(), "正在响铃…");
}

// Mute is the volume of what the user hears (the microphone stays on); off restores the volume
// read when the screen loaded, even after the user changed it.
TEST_F(CallScreenTest, MuteSilencesThePlaybackAndRestoresTheVolumeReadAtLoad) {
  dialled();
  platform::audio::MusicPlayer& music = platform::audio::MusicPlayer::application();
  music.set_volume(0.5f);
  ui::Button* mute = ui_.button_titled("静音");
  ASSERT_TRUE(mute && ui::tap(*mute));
  EXPECT_EQ(music.volume(), 0.0f);
  EXPECT_EQ(mute->image(), ui::Image::named("call3d"));
  ASSERT_TRUE(ui::tap(*mute));
  EXPECT_EQ(music.volume(), 0.8f);
  EXPECT_EQ(mute->image(), ui::Image::named("call3"));
  EXPECT_TRUE(engine->calls_named("MuteMic").empty());
}

TEST_F(CallScreenTest, LoudspeakerSwitchesTheRouteAndItsTitle) {
  dialled();
  ASSERT_TRUE(ui_.tap_text("免提"));
  ui::Button* speaker = ui_.button_titled("听筒");
  ASSERT_NE(speaker, nullptr);
  EXPECT_EQ(speaker->image(), ui::Image::named("call4d"));
  ASSERT_TRUE(ui::tap(*speaker));
  EXPECT_EQ(speaker->title(), "免提");
  EXPECT_EQ(speaker->image(), ui::Image::named("call4"));
  EXPECT_EQ(engine->calls_named("SetLoudspeakerStatus"),
            (std::vector<std::string>{"SetLoudspeakerStatus(1)", "SetLoudspeakerStatus(0)"}));
}

// A call hung up while muted or on the loudspeaker leaves neither behind: the volume and the
// route are the process's, and the next call's screen starts with both off.
TEST_F(CallScreenTest, MuteAndLoudspeakerEndWithTheScreen) {
  platform::audio::MusicPlayer& music = platform::audio::MusicPlayer::application();
  dialled();
  ASSERT_TRUE(ui_.tap_text("静音"));
  ASSERT_TRUE(ui_.tap_text("免提"));
  ASSERT_EQ(music.volume(), 0.0f);
  engine->forget_calls();
  ASSERT_TRUE(ui_.tap_text("结束通话"));
  ASSERT_FALSE(ui_.shown());
  EXPECT_EQ(music.volume(), 0.8f);
  EXPECT_EQ(engine->calls_named("SetLoudspeakerStatus"), std::vector<std::string>{"SetLoudspeakerStatus(0)"});

  dialled();
  ASSERT_TRUE(ui_.tap_text("静音"));
  ASSERT_TRUE(ui_.tap_text("静音"));
  EXPECT_EQ(music.volume(), 0.8f) << "the next call is heard";
  engine->forget_calls();
  send([](SipEngineStateObserver& o) { o.OnCallEnded(); });
  EXPECT_TRUE(engine->calls_named("SetLoudspeakerStatus").empty()) << "a route left alone stays";
}

TEST_F(CallScreenTest, TheCallerIdButtonChangesNothing) {
  dialled();
  engine->forget_calls();
  ui::Button* caller_id = ui_.button_titled("不显号");
  ASSERT_TRUE(caller_id && ui::tap(*caller_id));
  EXPECT_EQ(caller_id->image(), ui::Image::named("call1"));
  EXPECT_TRUE(engine_use().empty());
  EXPECT_EQ(gTouchuan, "0");
}

TEST_F(CallScreenTest, TheKeypadSendsDtmfWithKeyTones) {
  dialled();
  ASSERT_TRUE(ui_.tap_text("键盘"));
  EXPECT_EQ(ui_.button_titled("静音"), nullptr) << "the keypad takes the panel's place";
  EXPECT_EQ(ui_.button_titled("结束通话"), nullptr);
  for (const char* key : {"1", "*", "0", "#"}) ASSERT_TRUE(ui_.tap_text(key)) << key;
  gSound = false;
  ASSERT_TRUE(ui_.tap_text("9"));
  EXPECT_EQ(engine->calls_named("SendDtmf"), (std::vector<std::string>{"SendDtmf(1)", "SendDtmf(*)", "SendDtmf(0)",
                                                                        "SendDtmf(#)", "SendDtmf(9)"}));
  const auto tones = hardware_->played_sounds();
  ASSERT_EQ(tones.size(), 4u);
  EXPECT_NE(tones[0].name.find("/app/resources/anjian.wav"), std::string::npos);
  EXPECT_EQ(tones[0].volume, 0.03f);
  ASSERT_TRUE(ui_.tap_text("关闭键盘"));
  EXPECT_EQ(ui_.button_titled("1"), nullptr);
  EXPECT_NE(ui_.button_titled("静音"), nullptr);
  ASSERT_TRUE(ui_.tap_text("键盘"));
  ASSERT_TRUE(ui_.tap_text(" 结束通话"));
  EXPECT_EQ(engine->count("TerminateCall"), 1);
  EXPECT_FALSE(ui_.shown());
}

}  // namespace
