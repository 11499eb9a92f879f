// The bridge's start-up calls and their order, its one engine, its configuration once, its pump,
// the local-address setting of loopback tests, and the incoming-call notification.
#include "app/bridge/SipEngineManager.h"

#include <csignal>

#include "platform/foundation/run_loop.h"
#include "tests/app/bridge/bridge_fixture.h"

namespace {

// Compared as a whole with the engine's log, so an extra, missing or moved call fails the test.
// Entries must match the log's own spelling: a call without arguments has no parentheses, and
// arguments are joined by commas without spaces.
const std::vector<std::string> kStartUpCalls = {
    "RegisterStateObserver(observer)",
    "EnableLog(1)",
    "Init",
    "SetAudioCodecs(G729,iLBC,GSM,PCMU,PCMA,G722,telephone-event)",
    "SetDefaultMediaFlags(1)",
    "SetEchoCancellation(0)",
    "SetAutoGainControl(0)",
    "SetNoiseSuppression(0,2)",
    "EnableSrtp(0)",
    "SetAudioFEC(0)",
    "SetSpeakerVolume(255)",
    "SetMicVolume(255)",
    "SetDtmfMode(1)",
    "SetUserAgent(Kavoro,iOS)",
};
// Kept apart from the start-up list because the local address call, when there is one, falls
// between the two.
const std::vector<std::string> kLoadConfigCalls = {"SetSipTransport(0)", "SetLoudspeakerStatus(0)"};

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(BridgeTest, StartUpCallsInOrderWithTheirValues) {
  start_up();
  EXPECT_EQ(engines_made, 1);
  EXPECT_EQ(manager.getSipEngine(), engine);
  // This comparison must come before the run loop runs, since the pump's Iterate calls go into the
  // same log.
  EXPECT_EQ(engine->calls, joined(kStartUpCalls, kLoadConfigCalls));
  EXPECT_NE(engine->observer(), nullptr);
  platform::RunLoop::main().run_for(1.0);
  EXPECT_EQ(engine->count("Iterate"), 10) << "the pump runs every 0.1 s";
}

// Only loopback tests and the demo pin the address; as shipped the engine keeps its own check of
// the network, so the bridge never says the network is up.
TEST_F(BridgeTest, LocalAddressSettingPinsTheAddressAfterTheStartUpCalls) {
  // Set before start_up, because the address is applied during it; TearDown removes the key again.
  platform::Settings::shared().set("engine.localAddress", "127.0.0.1");
  start_up();
  std::vector<std::string> expected = kStartUpCalls;
  expected.push_back("UseLocalAddress(127.0.0.1)");
  EXPECT_EQ(engine->calls, joined(expected, kLoadConfigCalls));
}

TEST_F(BridgeTest, WithoutTheSettingTheNetworkIsNeverSetByHand) {
  start_up();
  platform::RunLoop::main().run_for(0.5);
  manager.becomeActive();
  manager.ForceReloadConfig();
  // calls_named looks at the name alone, so a call with either 0 or 1 as its argument would fail
  // here.
  EXPECT_TRUE(engine->calls_named("SetNetworkReachable").empty());
  EXPECT_TRUE(engine->calls_named("UseLocalAddress").empty());
}

TEST_F(BridgeTest, SecondInitMakesNoSecondEngineButIgnoresSigpipeAgain) {
  manager.Init();
  const std::vector<std::string> first = engine->calls;
  // Puts the default action back, so that SIG_IGN found below can come only from the second Init
  // and not be left from the first.
  std::signal(SIGPIPE, SIG_DFL);
  manager.Init();
  EXPECT_EQ(engines_made, 1);
  EXPECT_EQ(engine->calls, first);
  EXPECT_EQ(manager.connectivity(), 2);
  struct sigaction current {};
  // With a null new action, sigaction just reads the current one and changes nothing.
  sigaction(SIGPIPE, nullptr, &current);
  EXPECT_EQ(current.sa_handler, SIG_IGN);
}

TEST_F(BridgeTest, LoadConfigSelectsUdpOnceUntilForceReloadConfig) {
  start_up();
  manager.LoadConfig();
  EXPECT_EQ(engine->calls_named("SetSipTransport").size(), 1u);
  manager.ForceReloadConfig();
  manager.LoadConfig();
  // start_up made the first call. ForceReloadConfig and the LoadConfig after it may add just one
  // more between them, which gives 2.
  EXPECT_EQ(engine->calls_named("SetSipTransport").size(), 2u);
}

TEST_F(BridgeTest, BeforeInitThePumpAndLoadConfigDoNothing) {
  manager.handleTimer();
  manager.LoadConfig();
  manager.RefreshSipRegister();
  EXPECT_EQ(manager.getSipEngine(), nullptr);
  EXPECT_EQ(engines_made, 0);
  // The factory has not run yet, so made_ still owns the double and reading it through engine is
  // valid.
  EXPECT_TRUE(engine->calls.empty());
}

TEST_F(BridgeTest, TerminateStopsThePumpAndTheNextInitMakesAFreshEngine) {
  start_up();
  manager.Terminate();
  EXPECT_EQ(manager.getSipEngine(), nullptr);
  platform::RunLoop::main().run_for(1.0);  // a pump left behind would iterate the deleted engine
  // The factory released the first double and Terminate deleted it, so engine dangles from here
  // on. made_ is empty and needs a new double before the next Init; the factory holds a reference
  // to made_ and picks it up.
  made_ = std::make_unique<RecordingSipEngine>();
  RecordingSipEngine* second = made_.get();
  start_up();
  EXPECT_EQ(manager.getSipEngine(), second);
  EXPECT_EQ(second->calls, joined(kStartUpCalls, kLoadConfigCalls));
}

struct NotificationCase {
  int type;
  const char* body;
  const char* action;
};

class NotificationTest : public BridgeTest, public ::testing::WithParamInterface<NotificationCase> {};

TEST_P(NotificationTest, OneNotificationASecondAheadReplacesTheEarlierOnes) {
  platform::Application& app = platform::Application::shared();
  // An earlier, empty notification, so that a count of 1 below proves it was replaced and not
  // added to.
  app.schedule_local_notification({});
  SipEngineManager::doScheduleNotification("8001", GetParam().type, "");
  const auto scheduled = app.scheduled_local_notifications();
  ASSERT_EQ(scheduled.size(), 1u);
  // Exact equality works because the fixture's virtual clock stands still between the two
  // readings.
  EXPECT_EQ(scheduled[0].fire_wall_seconds, platform::clock_wall_seconds() + 1);
  EXPECT_EQ(scheduled[0].alert_body, GetParam().body);
  EXPECT_EQ(scheduled[0].alert_action, GetParam().action);
  EXPECT_TRUE(scheduled[0].has_action);
  const std::map<std::string, std::string> info = {{"type", std::to_string(GetParam().type)}, {"from", "8001"}};
  EXPECT_EQ(scheduled[0].user_info, info);
}

// Type 5 shows what happens to a type without wording: the notification is still scheduled, with
// empty body and action texts.
INSTANTIATE_TEST_SUITE_P(Types, NotificationTest,
                         ::testing::Values(NotificationCase{0, "Incoming Call 8001", "Answer"},
                                           NotificationCase{1, "Incoming Video Call 8001", "Answer"},
                                           NotificationCase{5, "", ""}));

}  // namespace
