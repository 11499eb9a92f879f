#pragma once
// The engine's events, all on the main thread during Iterate, except OnLog, which arrives on
// whatever thread logged.
#include "SipEngine/api/SipEngineTypes.h"

class SipEngineStateObserver {
 public:
  virtual void OnSipEngineState(int state) = 0;
  virtual void OnRegistrationState(int state, int error_code) = 0;
  virtual void OnNewCall(int direction, const char* peer, int video) = 0;
  virtual void OnDataCallConnectInfo(int mode, const char* local_address, int local_port1,
                                     int local_port2, const char* remote_address, int remote_port1,
                                     int remote_port2) = 0;
  virtual void OnCallProcessing() = 0;
  virtual void OnCallRinging(int early_media) = 0;
  virtual void OnCallConnected() = 0;
  virtual void OnCallStreamsRunning(int video) = 0;
  virtual void OnCallMediaStreamsConnected(int mode) = 0;
  virtual void OnCallPaused() = 0;
  virtual void OnCallPausedByRemote() = 0;
  virtual void OnCallResume() = 0;
  virtual void OnCallResumeByRemote() = 0;
  virtual void OnCallEnded() = 0;
  virtual void OnCallFailed(int code) = 0;
  virtual void OnCallUpdatedByRemote(int video) = 0;
  virtual void OnCallUpdated(int video) = 0;
  virtual void OnCameraSwapStarted(int camera) = 0;
  virtual void OnCameraSwapFinished(int camera) = 0;
  virtual void OnRemoteCameraSwapStarted(int camera) = 0;
  virtual void OnRemoteCameraSwapFinished(int camera) = 0;
  virtual void OnNetworkQuality(int round_trip_ms, const char* balance) = 0;
  // The key's character: a SIP INFO's as it came, a telephone event's as '0'-'9', '*', '#' or 'A'-'D'.
  virtual void OnDtmfReceived(int dtmf) = 0;
  virtual void OnCallReport(CallReport* report) = 0;
  virtual void OnLog(int level, const char* text) = 0;
  virtual ~SipEngineStateObserver() = default;
};
