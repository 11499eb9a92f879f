#pragma once
// sipcall's observer: prints one line per engine event and moves the asked-for flow on
// (register, call or answer, DTMF, hold, resume, hang up, unregister).
#include <cstdint>
#include <string>

#include "SipEngine/api/SipEngine.h"
#include "sipcall_options.h"

class CallFlow : public SipEngineStateObserver {
 public:
  CallFlow(SipEngine* engine, const SipcallOptions& options) : engine_(engine), options_(options) {}

  // The timed steps; called after every Iterate with the milliseconds since start.
  void tick(int64_t now_ms);
  bool finished() const { return step_ == Step::done || step_ == Step::failed; }
  // 0 when the flow completed; otherwise 1, with the failure printed.
  int result() const { return step_ == Step::done ? 0 : 1; }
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

  void print(const std::string& line);
  void fail(const std::string& what, int code);
  void call_connected();
  void send_due_dtmf(int64_t since_connected_ms);
  bool due(int after_s, bool* done, int64_t since_ms) const;
  void call_over();

  SipEngine* engine_;
  const SipcallOptions& options_;
  Step step_ = Step::registering;
  int64_t now_ms_ = 0;
  int64_t connected_at_ms_ = -1;  // first streams running of the call
  int64_t unregister_at_ms_ = -1;
  bool held_ = false;
  bool resumed_ = false;
  bool hung_up_ = false;
  bool call_placed_ = false;
  size_t dtmf_sent_ = 0;
  int64_t incoming_at_ms_ = -1;  // an incoming call waits to be answered
};
