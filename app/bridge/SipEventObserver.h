#pragma once
// The engine's observer in the app: it passes the engine's events on to the bridge's call and
// registration delegates, when they are set. On its own it schedules the notification of an
// incoming call while the app is not active, and at the end of every call puts the engine's
// default media back to audio only and takes pending notifications down.
#include "SipEngine/api/SipEngineStateObserver.h"

class SipEngineManager;

class SipEventObserver : public SipEngineStateObserver {
 public:
  explicit SipEventObserver(SipEngineManager& manager) : manager_(manager) {}

  void OnSipEngineState(int state) override;
  void OnRegistrationState(int state, int error_code) override;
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
  // Any thread; nothing to do.
  void OnLog(int level, const char* text) override;

 private:
  template <typename Message>
  void toCallDelegate(Message message);
  // Audio only again, and no notification left of a call that is over.
  void callIsOver();

  SipEngineManager& manager_;
};
