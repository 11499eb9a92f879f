#pragma once
// The two event protocols of the screen in a call; the in-call screen adopts both. The bridge
// holds them weakly and calls them on the main thread, while it pumps the engine.
#include <string>

#include "SipEngine/api/SipEngineTypes.h"

class SipEngineUICallDelegate {
 public:
  virtual void OnNewCall(int direction, const std::string& peerCallerID, bool video) = 0;
  virtual void OnCallProcessing() = 0;
  virtual void OnCallRinging() = 0;
  virtual void OnCallStreamsRunning(bool video) = 0;
  virtual void OnCallMediaStreamsConnected(int mode) = 0;
  virtual void OnCallConnected() = 0;
  virtual void OnCallPaused() = 0;
  virtual void OnCallResume() = 0;
  virtual void onCallPausedByRemote() = 0;
  virtual void onCallResumeByRemote() = 0;
  virtual void OnCallEnded() = 0;
  virtual void OnCallFailed(int code) = 0;
  // The balance text belongs to the engine and lasts only during the call; it may be null.
  virtual void OnNetworkQuality(int roundTripMs, const char* balance) = 0;
  // The report lasts only during the call.
  virtual void OnCallReport(CallReport* report) = 0;

 protected:
  ~SipEngineUICallDelegate() = default;
};

class SipEngineUIRegistrationDelegate {
 public:
  virtual void OnSipEngineState(int state) = 0;
  virtual void OnRegistrationState(int state, int errorCode) = 0;

 protected:
  ~SipEngineUIRegistrationDelegate() = default;
};
