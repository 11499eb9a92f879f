// sipcall's event lines and the steps of its flow.
#include "call_flow.h"

#include <cstdio>
#include <cstring>

#include "SipEngine/core/call_log.h"
#include "failure_text.h"

namespace {

// Prints engine callbacks as lines and moves one call from registration to its end. The callbacks
// record what happened by changing step_ and storing times, while tick starts the actions that
// depend on time, such as placing or answering the call, digits, hold and hang-up. Callbacks have
// no clock of their own and use now_ms_ from the latest tick, so their times are as fine as the
// tick interval. The flow ends in Step::done or Step::failed.
constexpr int64_t kUnregisterWaitMs = 500;
constexpr int64_t kDtmfGapMs = 300;

std::string number(int value) { return std::to_string(value); }

}  // namespace

void CallFlow::print(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void CallFlow::fail(int exit_status, const std::string& what) {
  if (finished()) return;
  print("failed: " + what);
  step_ = Step::failed;
  exit_status_ = exit_status;
  engine_->TerminateCall();
}

void CallFlow::time_out() {
  switch (step_) {
    case Step::registering:
      return fail(kExitNotRegistered,
                  "could not register: " + (last_registration_failure_
                                                ? failure_text(FailureKind::registration, *last_registration_failure_,
                                                               scrambled())
                                                : std::string("timed out waiting for the registrar")));
    case Step::registered: return fail(kExitFailed, "timed out waiting for a call");
    case Step::in_call: return fail(kExitFailed, "timed out in the call");
    default: return fail(kExitFailed, "timed out unregistering");
  }
}

// Once, when the given seconds have passed; never for -1.
bool CallFlow::due(int after_s, bool* done, int64_t since_ms) const {
  // The long long factor keeps the product out of int range limits. With after_s 2 the step is due
  // from 2000 ms on.
  if (*done || after_s < 0 || since_ms < after_s * 1000LL) return false;
  *done = true;
  return true;
}

// One digit every kDtmfGapMs, the first kDtmfGapMs after the connection, as a user would type.
void CallFlow::send_due_dtmf(int64_t since_connected_ms) {
  while (call_.dtmf_sent < options_.dtmf.size() &&
         since_connected_ms >= static_cast<int64_t>(call_.dtmf_sent + 1) * kDtmfGapMs)
    engine_->SendDtmf(options_.dtmf[call_.dtmf_sent++]);
}

void CallFlow::run_call_steps(int64_t now_ms) {
  if (call_.incoming_at_ms >= 0 && due(options_.answer_after_s, &call_.answered, now_ms - call_.incoming_at_ms))
    engine_->AnswerCall(0);
  // A peer that moved to another network tells us its new address: take it, as a phone does.
  if (call_.update_to_accept) {
    call_.update_to_accept = false;
    engine_->AcceptCallUpdate(0);
  }
  if (call_.connected_at_ms < 0) return;
  const int64_t since_connected = now_ms - call_.connected_at_ms;
  send_due_dtmf(since_connected);
  if (due(options_.hold_after_s, &call_.held, since_connected)) engine_->PauseCall();
  if (due(options_.resume_after_s, &call_.resumed, since_connected)) engine_->ResumeCall();
  if (due(options_.hangup_after_s, &call_.hung_up, since_connected)) engine_->TerminateCall();
}

void CallFlow::tick(int64_t now_ms) {
  now_ms_ = now_ms;
  if (step_ == Step::registered && !options_.answer && !call_placed_) {
    call_placed_ = true;
    step_ = Step::in_call;
    call_ = CallSteps{};
    engine_->MakeCall(options_.call.c_str(), 0);
  }
  if (step_ == Step::unregistering && now_ms >= unregister_at_ms_) step_ = Step::done;
  if (step_ == Step::in_call) run_call_steps(now_ms);
}

void CallFlow::call_connected() {
  if (call_.connected_at_ms < 0) call_.connected_at_ms = now_ms_;
}

// Remove the registration and give the registrar a moment to confirm it.
void CallFlow::unregister() {
  step_ = Step::unregistering;
  unregister_at_ms_ = now_ms_ + kUnregisterWaitMs;
  engine_->SipUnregister();
}

// The call is over: the next one is awaited, or the flow ends.
void CallFlow::call_over() {
  if (step_ != Step::in_call) return;
  if (call_.connected_at_ms < 0) {
    if (call_.declined) return fail(kExitCallRefused, "call refused: declined");
    return fail(kExitFailed, "call ended before it was connected");
  }
  if (options_.answer && ++calls_done_ < options_.calls) {
    step_ = Step::registered;
    return;
  }
  unregister();
}

void CallFlow::registration_failed(int code) {
  last_registration_failure_ = code;
  const std::string text = failure_text(FailureKind::registration, code, scrambled());
  if (registration_failure_is_retried(code, watching_network())) {
    print("registration failed: " + text + "; the engine tries again");
    return;
  }
  if (step_ == Step::registering || step_ == Step::registered) return fail(kExitNotRegistered, "could not register: " + text);
  print("registration failed: " + text);
}

void CallFlow::OnSipEngineState(int state) { print("engine " + number(state)); }

void CallFlow::OnRegistrationState(int state, int code) {
  print("registration " + number(state) + " " + number(code));
  if (state == RegistrationFailed) return registration_failed(code);
  if (state == RegistrationOk && step_ == Step::registering) step_ = Step::registered;
  if (state == RegistrationCleared && step_ == Step::unregistering) step_ = Step::done;
}

void CallFlow::OnNewCall(int direction, const char* peer, int video) {
  print("new_call " + number(direction) + " " + (peer ? peer : "") + " " + number(video));
  if (direction != CallIncoming || !options_.answer || step_ != Step::registered) return;
  step_ = Step::in_call;
  call_ = CallSteps{};
  call_.incoming_at_ms = now_ms_;
}

void CallFlow::OnDataCallConnectInfo(int mode, const char* local_address, int local_port1, int local_port2,
                                     const char* remote_address, int remote_port1, int remote_port2) {
  print("data_call_connect_info " + number(mode) + " " + local_address + " " + number(local_port1) + " " +
        number(local_port2) + " " + remote_address + " " + number(remote_port1) + " " + number(remote_port2));
}

void CallFlow::OnCallProcessing() { print("processing"); }
void CallFlow::OnCallRinging(int early_media) { print("ringing " + number(early_media)); }
void CallFlow::OnCallConnected() { print("connected"); }

void CallFlow::OnCallStreamsRunning(int video) {
  print("streams_running " + number(video));
  call_connected();
}

void CallFlow::OnCallMediaStreamsConnected(int mode) { print("media_streams_connected " + number(mode)); }
void CallFlow::OnCallPaused() { print("paused"); }
void CallFlow::OnCallPausedByRemote() { print("paused_by_remote"); }
void CallFlow::OnCallResume() { print("resume"); }
void CallFlow::OnCallResumeByRemote() { print("resume_by_remote"); }

void CallFlow::OnCallEnded() {
  print("ended");
  call_over();
}

void CallFlow::OnCallFailed(int code) {
  print("call_failed " + number(code));
  const std::string text = failure_text(FailureKind::call, code, scrambled());
  fail(kExitCallRefused, (call_.connected_at_ms < 0 ? "call refused: " : "call failed: ") + text);
}

void CallFlow::OnCallUpdatedByRemote(int video) {
  print("updated_by_remote " + number(video));
  call_.update_to_accept = true;  // answered from the next tick, outside the engine's event
}
void CallFlow::OnCallUpdated(int video) { print("updated " + number(video)); }
void CallFlow::OnCameraSwapStarted(int camera) { print("camera_swap_started " + number(camera)); }
void CallFlow::OnCameraSwapFinished(int camera) { print("camera_swap_finished " + number(camera)); }
void CallFlow::OnRemoteCameraSwapStarted(int camera) { print("remote_camera_swap_started " + number(camera)); }
void CallFlow::OnRemoteCameraSwapFinished(int camera) { print("remote_camera_swap_finished " + number(camera)); }

void CallFlow::OnNetworkQuality(int round_trip_ms, const char* balance) {
  print("network_quality " + number(round_trip_ms) + " " + (balance ? balance : "-"));
}

// The code is printed as a number and as its character: 49 gives "dtmf 49 1".
void CallFlow::OnDtmfReceived(int dtmf) { print("dtmf " + number(dtmf) + " " + static_cast<char>(dtmf)); }

void CallFlow::OnCallReport(CallReport* report) {
  if (report->status == CallDeclined) call_.declined = true;
  print(std::string("report from=") + report->from + " to=" + report->to + " status=" + number(report->status) +
        " direction=" + number(report->direction) + " duration=" + number(report->duration) +
        " user_datum=" + number(report->user_datum));
}

// Log lines may come from the stack's thread: stderr, and only when asked for.
void CallFlow::OnLog(int level, const char* text) {
  if (!options_.verbose) return;
  // The length is tested before the last character is read, so an empty text is printed as a bare
  // line.
  const size_t length = std::strlen(text);
  std::fprintf(stderr, "log %d: %s%s", level, text, length && text[length - 1] == '\n' ? "" : "\n");
}
