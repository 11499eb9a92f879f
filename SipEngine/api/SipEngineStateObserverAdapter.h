/*
 * Supplies an empty body for each event of SipEngineStateObserver, so that a derived class
 * overrides just the events it handles and can still be instantiated.
 */
#pragma once
// An observer that ignores every event, for hosts that want only a few of them.
#include "SipEngine/api/SipEngineStateObserver.h"

// A pure virtual event added to the base needs an empty body here too, or this class and its
// subclasses become abstract. Subclasses should mark their methods override: without it, a
// slightly different signature compiles as a new method, and the event still ends in the empty
// body here.
class SipEngineStateObserverAdapter : public SipEngineStateObserver {
 public:
  void OnSipEngineState(int) override {}
  void OnRegistrationState(int, int) override {}
  void OnNewCall(int, const char*, int) override {}
  void OnDataCallConnectInfo(int, const char*, int, int, const char*, int, int) override {}
  void OnCallProcessing() override {}
  void OnCallRinging(int) override {}
  void OnCallConnected() override {}
  void OnCallStreamsRunning(int) override {}
  void OnCallMediaStreamsConnected(int) override {}
  void OnCallPaused() override {}
  void OnCallPausedByRemote() override {}
  void OnCallResume() override {}
  void OnCallResumeByRemote() override {}
  void OnCallEnded() override {}
  void OnCallFailed(int) override {}
  void OnCallUpdatedByRemote(int) override {}
  void OnCallUpdated(int) override {}
  void OnCameraSwapStarted(int) override {}
  void OnCameraSwapFinished(int) override {}
  void OnRemoteCameraSwapStarted(int) override {}
  void OnRemoteCameraSwapFinished(int) override {}
  void OnNetworkQuality(int, const char*) override {}
  void OnDtmfReceived(int) override {}
  void OnCallReport(CallReport*) override {}
  void OnLog(int, const char*) override {}
};
