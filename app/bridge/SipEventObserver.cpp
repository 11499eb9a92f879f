#include "app/bridge/SipEventObserver.h"

#include "app/bridge/SipEngineManager.h"
#include "platform/foundation/application.h"
#include "platform/foundation/run_loop.h"

namespace {

constexpr int kIncomingCall = 1;   // the call direction of an incoming call
constexpr int kAudioOnly = 1;      // the media flags of a call with audio alone

bool appIsActive() { return platform::Application::shared().state() == platform::ApplicationState::Active; }

}  // namespace

// The delegate is held for the message: a screen that closes from inside it stays alive until
// the message returns.
template <typename Message>
void SipEventObserver::toCallDelegate(Message message) {
  if (std::shared_ptr<SipEngineUICallDelegate> delegate = manager_.callDelegate()) message(*delegate);
}

void SipEventObserver::callIsOver() {
  if (SipEngine* engine = manager_.getSipEngine()) engine->SetDefaultMediaFlags(kAudioOnly);
  if (!appIsActive()) platform::Application::shared().cancel_all_local_notifications();
}

void SipEventObserver::OnSipEngineState(int) {}

void SipEventObserver::OnRegistrationState(int state, int error_code) {
  if (std::shared_ptr<SipEngineUIRegistrationDelegate> delegate = manager_.registrationDelegate())
    delegate->OnRegistrationState(state, error_code);
}

void SipEventObserver::OnNewCall(int direction, const char* peer, int video) {
  const std::string caller = peer ? peer : "";
  // Every desktop the app runs on multitasks.
  if (direction == kIncomingCall && !appIsActive()) SipEngineManager::doScheduleNotification(caller, video, "");
  toCallDelegate([&](SipEngineUICallDelegate& d) { d.OnNewCall(direction, caller, video != 0); });
}

void SipEventObserver::OnDataCallConnectInfo(int, const char*, int, int, const char*, int, int) {}

void SipEventObserver::OnCallProcessing() {
  toCallDelegate([](SipEngineUICallDelegate& d) { d.OnCallProcessing(); });
}

// Early media or plain ringing: the screen hears the same.
void SipEventObserver::OnCallRinging(int) {
  toCallDelegate([](SipEngineUICallDelegate& d) { d.OnCallRinging(); });
}

void SipEventObserver::OnCallConnected() {
  toCallDelegate([](SipEngineUICallDelegate& d) { d.OnCallConnected(); });
}

void SipEventObserver::OnCallStreamsRunning(int video) {
  toCallDelegate([video](SipEngineUICallDelegate& d) { d.OnCallStreamsRunning(video != 0); });
}

void SipEventObserver::OnCallMediaStreamsConnected(int mode) {
  toCallDelegate([mode](SipEngineUICallDelegate& d) { d.OnCallMediaStreamsConnected(mode); });
}

void SipEventObserver::OnCallPaused() {
  toCallDelegate([](SipEngineUICallDelegate& d) { d.OnCallPaused(); });
}

void SipEventObserver::OnCallPausedByRemote() {
  toCallDelegate([](SipEngineUICallDelegate& d) { d.onCallPausedByRemote(); });
}

void SipEventObserver::OnCallResume() {
  toCallDelegate([](SipEngineUICallDelegate& d) { d.OnCallResume(); });
}

void SipEventObserver::OnCallResumeByRemote() {
  toCallDelegate([](SipEngineUICallDelegate& d) { d.onCallResumeByRemote(); });
}

void SipEventObserver::OnCallEnded() {
  toCallDelegate([](SipEngineUICallDelegate& d) { d.OnCallEnded(); });
  callIsOver();
}

void SipEventObserver::OnCallFailed(int code) {
  if (SipEngine* engine = manager_.getSipEngine()) engine->SetDefaultMediaFlags(kAudioOnly);
  toCallDelegate([code](SipEngineUICallDelegate& d) { d.OnCallFailed(code); });
  if (!appIsActive()) platform::Application::shared().cancel_all_local_notifications();
}

// The peer changed the call (a new address after its network moved, a session refresh): the
// engine holds its re-INVITE until the update is accepted, and the peer drops a call whose update
// goes unanswered. The app has no video, so the update is taken as it comes, at the next turn of
// the run loop, outside the engine's event. The task holds the process-wide bridge, not this
// observer, which the bridge's Terminate deletes.
void SipEventObserver::OnCallUpdatedByRemote(int) {
  platform::RunLoop::main().post([&manager = manager_] {
    if (SipEngine* engine = manager.getSipEngine()) engine->AcceptCallUpdate(0);
  });
}
void SipEventObserver::OnCallUpdated(int) {}
void SipEventObserver::OnCameraSwapStarted(int) {}
void SipEventObserver::OnCameraSwapFinished(int) {}
void SipEventObserver::OnRemoteCameraSwapStarted(int) {}
void SipEventObserver::OnRemoteCameraSwapFinished(int) {}

void SipEventObserver::OnNetworkQuality(int round_trip_ms, const char* balance) {
  toCallDelegate([=](SipEngineUICallDelegate& d) { d.OnNetworkQuality(round_trip_ms, balance); });
}

void SipEventObserver::OnDtmfReceived(int) {}

void SipEventObserver::OnCallReport(CallReport* report) {
  toCallDelegate([report](SipEngineUICallDelegate& d) { d.OnCallReport(report); });
}

void SipEventObserver::OnLog(int, const char*) {}
