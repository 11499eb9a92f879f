/*
 * Turns the engine's callbacks into a list that a test can search. A callback formats its
 * arguments into one line, separated by spaces, and hands it to add, which compares threads and
 * appends; saw, count and sequence then read the list. Nothing is locked, so callbacks and queries
 * must not overlap, and a test that expects a single thread checks that foreign_thread_events is
 * zero.
 */
#pragma once
// An engine observer that writes every event as one text ("registration 2 200", "ringing 0",
// "report 1001>1002 status 0 direction 0") and notes the thread it arrived on.
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "SipEngine/api/SipEngineStateObserver.h"

class EventRecorder : public SipEngineStateObserver {
 public:
  std::vector<std::string> events;
  std::vector<CallReport> reports;
  // Events (OnLog aside) that arrived on another thread than the one that made the recorder.
  int foreign_thread_events = 0;
  // Answers the next incoming call from OnNewCall with this, when set.
  std::function<void()> on_incoming;

  // Compares the whole text, arguments included: "registration 2 200" can be found, plain
  // "registration" cannot.
  bool saw(const std::string& event) const {
    for (const std::string& seen : events)
      if (seen == event) return true;
    return false;
  }
  int count(const std::string& event) const {
    int found = 0;
    for (const std::string& seen : events) found += seen == event;
    return found;
  }
  // The events among `names`, in order, joined by ", ".
  std::string sequence(const std::vector<std::string>& names) const {
    std::string out;
    // The space added to a name keeps "paused" from picking up "paused_by_remote", while "ringing"
    // still takes "ringing 0".
    for (const std::string& event : events)
      for (const std::string& name : names)
        if (event == name || event.rfind(name + " ", 0) == 0) {
          out += (out.empty() ? "" : ", ") + event;
          // One event is listed once even when two names match it.
          break;
        }
    return out;
  }

  void OnSipEngineState(int state) override { add("engine " + n(state)); }
  void OnRegistrationState(int state, int code) override { add("registration " + n(state) + " " + n(code)); }
  void OnNewCall(int direction, const char* peer, int video) override {
    add("new_call " + n(direction) + " " + peer + " " + n(video));
    // Runs after new_call is recorded, so whatever answering raises at once lands behind it in the
    // list.
    if (direction == 1 && on_incoming) on_incoming();
  }
  void OnDataCallConnectInfo(int mode, const char* local_address, int local_port1, int local_port2,
                             const char* remote_address, int remote_port1, int remote_port2) override {
    add("data_call " + n(mode) + " " + local_address + " " + n(local_port1) + " " + n(local_port2) + " " +
        remote_address + " " + n(remote_port1) + " " + n(remote_port2));
  }
  void OnCallProcessing() override { add("processing"); }
  void OnCallRinging(int early_media) override { add("ringing " + n(early_media)); }
  void OnCallConnected() override { add("connected"); }
  void OnCallStreamsRunning(int video) override { add("streams_running " + n(video)); }
  void OnCallMediaStreamsConnected(int mode) override { add("media_connected " + n(mode)); }
  void OnCallPaused() override { add("paused"); }
  void OnCallPausedByRemote() override { add("paused_by_remote"); }
  void OnCallResume() override { add("resume"); }
  void OnCallResumeByRemote() override { add("resume_by_remote"); }
  void OnCallEnded() override { add("ended"); }
  void OnCallFailed(int code) override { add("failed " + n(code)); }
  void OnCallUpdatedByRemote(int video) override { add("updated_by_remote " + n(video)); }
  void OnCallUpdated(int video) override { add("updated " + n(video)); }
  void OnCameraSwapStarted(int camera) override { add("camera_swap_started " + n(camera)); }
  void OnCameraSwapFinished(int camera) override { add("camera_swap_finished " + n(camera)); }
  void OnRemoteCameraSwapStarted(int camera) override { add("remote_camera_swap_started " + n(camera)); }
  void OnRemoteCameraSwapFinished(int camera) override { add("remote_camera_swap_finished " + n(camera)); }
  void OnNetworkQuality(int round_trip_ms, const char*) override { add("network_quality " + n(round_trip_ms)); }
  // The digit arrives as its character code: 53 is written as "dtmf 5".
  void OnDtmfReceived(int dtmf) override { add("dtmf " + std::string(1, static_cast<char>(dtmf))); }
  void OnCallReport(CallReport* report) override {
    // Copied by value, so a number such as user_datum can still be checked after the callback
    // returns.
    reports.push_back(*report);
    add(std::string("report ") + report->from + ">" + report->to + " status " + n(report->status) + " direction " +
        n(report->direction));
  }
  // Stays empty so that log lines, whatever thread they come from, neither enter the list nor
  // raise the count.
  void OnLog(int, const char*) override {}

 private:
  static std::string n(int value) { return std::to_string(value); }
  void add(const std::string& event) {
    if (std::this_thread::get_id() != main_thread_) ++foreign_thread_events;
    events.push_back(event);
  }

  // Taken at construction, so the recorder has to be made on the thread that is expected to
  // deliver the events.
  std::thread::id main_thread_ = std::this_thread::get_id();
};
