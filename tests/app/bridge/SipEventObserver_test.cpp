// The engine's events as the screen in a call hears them: through the pump, on the main thread,
// to whichever delegates are set; dropped without them, except that the end of a call always
// puts the default media back to audio; the incoming-call notification while the app is away.
#include "app/bridge/SipEventObserver.h"

#include "platform/foundation/run_loop.h"
#include "tests/app/bridge/bridge_fixture.h"

namespace {

class ObserverTest : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    start_up();
    engine->forget_calls();
  }
  void pump() { platform::RunLoop::main().run_for(0.1); }
  void send(std::function<void(SipEngineStateObserver&)> event) {
    engine->queue_event(std::move(event));
    pump();
  }
  void make_delegate() {
    manager.setCallDelegate(delegate);
    manager.setRegistrationDelegate(delegate);
  }
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(ObserverTest, EventsReachTheDelegatesThroughThePumpOnTheMainThread) {
  make_delegate();
  CallReport report{};
  std::snprintf(report.to, sizeof report.to, "13800000000");
  engine->queue_event([&](SipEngineStateObserver& o) {
    o.OnSipEngineState(1);
    o.OnRegistrationState(4, 408);
    o.OnNewCall(0, "13800000000", 0);
    o.OnCallProcessing();
    o.OnCallRinging(1);
    o.OnCallRinging(0);
    o.OnCallConnected();
    o.OnCallStreamsRunning(0);
    o.OnCallMediaStreamsConnected(1);
    o.OnCallPaused();
    o.OnCallResume();
    o.OnCallPausedByRemote();
    o.OnCallResumeByRemote();
    o.OnCallUpdatedByRemote(0);
    o.OnDtmfReceived('5');
    o.OnNetworkQuality(120, "3.50");
    o.OnNetworkQuality(80, nullptr);
    o.OnCallReport(&report);
    o.OnCallEnded();
  });
  EXPECT_TRUE(delegate->messages.empty()) << "events come only with the pump";
  pump();
  const std::vector<std::string> expected = {
      "OnRegistrationState 4 408", "OnNewCall 0 13800000000 audio", "OnCallProcessing", "OnCallRinging",
      "OnCallRinging", "OnCallConnected", "OnCallStreamsRunning 0", "OnCallMediaStreamsConnected 1",
      "OnCallPaused", "OnCallResume", "onCallPausedByRemote", "onCallResumeByRemote", "OnNetworkQuality 120 3.50",
      "OnNetworkQuality 80 none", "OnCallReport 13800000000", "OnCallEnded"};
  EXPECT_EQ(delegate->messages, expected);
  EXPECT_EQ(delegate->foreign_thread_messages, 0);
}

TEST_F(ObserverTest, WithoutDelegatesEventsAreDroppedButTheEndStillResetsTheMedia) {
  manager.setCallDelegate(delegate);
  delegate.reset();  // a screen that went away without clearing itself
  send([](SipEngineStateObserver& o) {
    o.OnRegistrationState(2, 200);
    o.OnCallRinging(0);
    o.OnCallEnded();
    o.OnCallFailed(486);
  });
  EXPECT_EQ(engine->calls_named("SetDefaultMediaFlags"),
            (std::vector<std::string>{"SetDefaultMediaFlags(1)", "SetDefaultMediaFlags(1)"}));
}

// A call whose update the peer never hears back about is dropped by the peer.
TEST_F(ObserverTest, APeersUpdateIsAcceptedOutsideTheEvent) {
  make_delegate();
  engine->forget_calls();
  engine->queue_event([this](SipEngineStateObserver& o) {
    o.OnCallUpdatedByRemote(0);
    EXPECT_TRUE(engine->calls_named("AcceptCallUpdate(0)").empty()) << "not from inside the event";
  });
  pump();
  EXPECT_EQ(engine->calls_named("AcceptCallUpdate"), (std::vector<std::string>{"AcceptCallUpdate(0)"}));
}

// The bridge may end the engine, and with it the observer, before the acceptance's turn comes.
TEST_F(ObserverTest, AnUpdateWhoseAcceptanceComesAfterTheEngineEndedDoesNothing) {
  engine->queue_event([](SipEngineStateObserver& o) { o.OnCallUpdatedByRemote(0); });
  manager.handleTimer();  // the event, outside any turn of the run loop
  manager.Terminate();
  pump();
  EXPECT_EQ(manager.getSipEngine(), nullptr);
}

TEST_F(ObserverTest, FailureReachesTheScreenWithItsCodeAndResetsTheMedia) {
  make_delegate();
  send([](SipEngineStateObserver& o) { o.OnCallFailed(503); });
  EXPECT_EQ(delegate->messages, (std::vector<std::string>{"OnCallFailed 503"}));
  EXPECT_EQ(engine->calls_named("SetDefaultMediaFlags").size(), 1u);
}

TEST_F(ObserverTest, IncomingCallWhileAwaySchedulesTheNotificationAndStillReachesTheScreen) {
  make_delegate();
  platform::Application& app = platform::Application::shared();
  app.set_state(platform::ApplicationState::Background);
  send([](SipEngineStateObserver& o) { o.OnNewCall(1, "8001", 0); });
  ASSERT_EQ(app.scheduled_local_notifications().size(), 1u);
  EXPECT_EQ(app.scheduled_local_notifications()[0].alert_body, "Incoming Call 8001");
  EXPECT_EQ(delegate->messages, (std::vector<std::string>{"OnNewCall 1 8001 audio"}));
}

struct AwayCase {
  platform::ApplicationState state;
  int direction;
  bool notified;
};

class AwayTest : public ObserverTest, public ::testing::WithParamInterface<AwayCase> {};

// Only an incoming call while the app is not active is announced; the end or failure of a call
// while away takes the announcement down again, and leaves it while active.
TEST_P(AwayTest, NotificationOfACallComesAndGoesWithIt) {
  platform::Application& app = platform::Application::shared();
  app.set_state(GetParam().state);
  send([](SipEngineStateObserver& o) { o.OnNewCall(GetParam().direction, "8001", 0); });
  EXPECT_EQ(app.scheduled_local_notifications().size(), GetParam().notified ? 1u : 0u);
  for (bool failed : {false, true}) {
    app.schedule_local_notification({});
    send([failed](SipEngineStateObserver& o) { failed ? o.OnCallFailed(408) : o.OnCallEnded(); });
    const bool away = GetParam().state != platform::ApplicationState::Active;
    EXPECT_EQ(app.scheduled_local_notifications().empty(), away) << (failed ? "failed" : "ended");
    app.cancel_all_local_notifications();
  }
}

INSTANTIATE_TEST_SUITE_P(States, AwayTest,
                         ::testing::Values(AwayCase{platform::ApplicationState::Background, 1, true},
                                           AwayCase{platform::ApplicationState::Inactive, 1, true},
                                           AwayCase{platform::ApplicationState::Background, 0, false},
                                           AwayCase{platform::ApplicationState::Active, 1, false}));

}  // namespace
