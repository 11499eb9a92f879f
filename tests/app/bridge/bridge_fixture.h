#pragma once
// The bridge with a recording double in place of the engine, on the stepped clock; a delegate
// that writes down every message it gets and the thread it came on. The bridge is shut down after
// each test, so the next one starts from a fresh Init.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/bridge/SipEngineManager.h"
#include "platform/foundation/application.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/settings.h"
#include "tests/app/bridge/recording_sip_engine.h"

class RecordingDelegate : public SipEngineUICallDelegate, public SipEngineUIRegistrationDelegate {
 public:
  std::vector<std::string> messages;
  int foreign_thread_messages = 0;

  void OnNewCall(int direction, const std::string& peer, bool video) override {
    add("OnNewCall " + std::to_string(direction) + " " + peer + " " + (video ? "video" : "audio"));
  }
  void OnCallProcessing() override { add("OnCallProcessing"); }
  void OnCallRinging() override { add("OnCallRinging"); }
  void OnCallStreamsRunning(bool video) override { add(std::string("OnCallStreamsRunning ") + (video ? "1" : "0")); }
  void OnCallMediaStreamsConnected(int mode) override { add("OnCallMediaStreamsConnected " + std::to_string(mode)); }
  void OnCallConnected() override { add("OnCallConnected"); }
  void OnCallPaused() override { add("OnCallPaused"); }
  void OnCallResume() override { add("OnCallResume"); }
  void onCallPausedByRemote() override { add("onCallPausedByRemote"); }
  void onCallResumeByRemote() override { add("onCallResumeByRemote"); }
  void OnCallEnded() override { add("OnCallEnded"); }
  void OnCallFailed(int code) override { add("OnCallFailed " + std::to_string(code)); }
  void OnNetworkQuality(int round_trip, const char* balance) override {
    add("OnNetworkQuality " + std::to_string(round_trip) + " " + (balance ? balance : "none"));
  }
  void OnCallReport(CallReport* report) override { add(std::string("OnCallReport ") + report->to); }
  void OnSipEngineState(int state) override { add("OnSipEngineState " + std::to_string(state)); }
  void OnRegistrationState(int state, int code) override {
    add("OnRegistrationState " + std::to_string(state) + " " + std::to_string(code));
  }

 private:
  void add(const std::string& message) {
    if (std::this_thread::get_id() != main_thread_) ++foreign_thread_messages;
    messages.push_back(message);
  }
  std::thread::id main_thread_ = std::this_thread::get_id();
};

// The bridge's engine factory that hands over `made` (counting it in `engines_made`) and writes
// the local address it is given into the double's calls.
inline SipEngineManager::EngineFactory recording_engine_factory(std::unique_ptr<RecordingSipEngine>& made,
                                                                int& engines_made) {
  return {[&made, &engines_made] {
            ++engines_made;
            return made.release();
          },
          [](SipEngine*& engine) {
            delete engine;
            engine = nullptr;
          },
          [](SipEngine* engine, const char* address) {
            static_cast<RecordingSipEngine*>(engine)->calls.push_back(std::string("UseLocalAddress(") + address + ")");
            return 0;
          }};
}

// Shuts the bridge down and gives it back the real engine for the next Init.
inline void restore_real_engine(SipEngineManager& manager) {
  manager.Terminate();
  manager.setEngineFactory(SipEngineManager::realEngine());
}

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::clock_use_virtual();
    manager.setEngineFactory(recording_engine_factory(made_, engines_made));
  }
  void TearDown() override {
    restore_real_engine(manager);
    platform::Settings::shared().remove("engine.localAddress");
    platform::Application::shared().set_state(platform::ApplicationState::Active);
    platform::Application::shared().cancel_all_local_notifications();
    platform::clock_use_real();
  }
  // Init and LoadConfig, as the start-up does.
  void start_up() {
    manager.Init();
    manager.LoadConfig();
  }

  SipEngineManager& manager = SipEngineManager::instance();
  std::unique_ptr<RecordingSipEngine> made_ = std::make_unique<RecordingSipEngine>();
  RecordingSipEngine* const engine = made_.get();  // owned by the bridge once made
  int engines_made = 0;
};
