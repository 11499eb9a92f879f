#pragma once
// An engine observer that records the engine states and log lines it hears.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "SipEngine/api/SipEngineStateObserver.h"

class RecordingObserver : public SipEngineStateObserver {
 public:
  std::vector<int> states;

  std::vector<std::pair<int, std::string>> logs() {
    std::lock_guard<std::mutex> guard(mutex_);
    return logs_;
  }
  bool logged(int level, const std::string& text) {
    for (const auto& line : logs())
      if (line.first == level && line.second == text) return true;
    return false;
  }

  void OnSipEngineState(int state) override { states.push_back(state); }
  void OnLog(int level, const char* text) override {
    std::lock_guard<std::mutex> guard(mutex_);
    logs_.emplace_back(level, text);
  }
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

 private:
  std::mutex mutex_;  // OnLog may come from the stack's thread
  std::vector<std::pair<int, std::string>> logs_;
};
