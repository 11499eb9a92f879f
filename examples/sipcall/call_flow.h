#pragma once
// sipcall's observer: prints one line per engine event and moves the asked-for flow on
// (register, call or answer, DTMF, hold, resume, hang up, unregister).
#include <cstdint>
#include <optional>
#include <string>

#include "SipEngine/api/SipEngine.h"
#include "sipcall_options.h"

class CallFlow : public SipEngineStateObserver {
 public:
  CallFlow(SipEngine* engine, const SipcallOptions& options) : engine_(engine), options_(options) {}

  // The timed steps; called after every Iterate with the milliseconds since start.
  void tick(int64_t now_ms);
  bool finished() const { return step_ == Step::done || step_ == Step::failed; }
  // kExitDone when the flow completed; otherwise the status of its failure, which was printed.
  int result() const { return step_ == Step::done ? kExitDone : exit_status_; }
  // Ends a flow that ran out of time.
  void time_out();

  void OnSipEngineState(int state) override;
  void OnRegistrationState(int state, int code) override;
  void OnNewCall(int direction, const char* peer, int video) override;
  void OnDataCallConnectInfo(int mode, const char* local_address, int local_port1, int local_port2,
                             const char* remote_address, int remote_port1, int remote_port2) override;
  void OnCallProcessing() override;
  void OnCallRinging(int early_media) override;
  void OnCallConnected() override;
  void OnCallStreamsRunning(int video) override;
  void OnCallMediaStreamsConnected(int mode) override;
  void OnCallPaused() override;
  void OnCallPausedByRemote() override;
  void OnCallResume() override;
  void OnCallResumeByRemote() override;
  void OnCallEnded() override;
  void OnCallFailed(int code) override;
  void OnCallUpdatedByRemote(int video) override;
  void OnCallUpdated(int video) override;
  void OnCameraSwapStarted(int camera) override;
  void OnCameraSwapFinished(int camera) override;
  void OnRemoteCameraSwapStarted(int camera) override;
  void OnRemoteCameraSwapFinished(int camera) override;
  void OnNetworkQuality(int round_trip_ms, const char* balance) override;
  void OnDtmfReceived(int dtmf) override;
  void OnCallReport(CallReport* report) override;
  void OnLog(int level, const char* text) override;

 private:
  enum class Step { registering, registered, in_call, unregistering, done, failed };

  // The timed steps of one call, counted from its connection.
  struct CallSteps {
    int64_t connected_at_ms = -1;  // first streams running
    int64_t incoming_at_ms = -1;   // an incoming call waits to be answered
    bool answered = false;
    bool held = false;
    bool resumed = false;
    bool hung_up = false;
    size_t dtmf_sent = 0;
    bool declined = false;  // its report said so
    bool update_to_accept = false;  // the peer's re-INVITE waits for our answer
  };

  void print(const std::string& line);
  void fail(int exit_status, const std::string& what);
  void registration_failed(int code);
  void call_connected();
  void send_due_dtmf(int64_t since_connected_ms);
  void run_call_steps(int64_t now_ms);
  bool due(int after_s, bool* done, int64_t since_ms) const;
  void call_over();
  void unregister();
  bool scrambled() const { return options_.scramble != "plain"; }
  bool watching_network() const { return options_.local.empty(); }

  SipEngine* engine_;
  const SipcallOptions& options_;
  Step step_ = Step::registering;
  int exit_status_ = kExitFailed;
  int64_t now_ms_ = 0;
  int64_t unregister_at_ms_ = -1;  // unregistering waits at most until then
  bool call_placed_ = false;
  int calls_done_ = 0;
  std::optional<int> last_registration_failure_;
  CallSteps call_;
};
