/*
 * Engine states go into a plain vector and log lines into a list guarded by a mutex. logs()
 * returns a copy made under the lock, and both searches walk such a copy, so lines may keep
 * arriving while a test looks. A line logged after the copy is found only by the next search.
 */
#pragma once
// An engine observer that records the engine states and log lines it hears.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "SipEngine/api/SipEngineStateObserverAdapter.h"

class RecordingObserver : public SipEngineStateObserverAdapter {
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

  // Matches only at the start of the line, for texts whose end varies.
  bool logged_starting(int level, const std::string& start) {
    for (const auto& line : logs())
      if (line.first == level && line.second.rfind(start, 0) == 0) return true;
    return false;
  }

  void OnSipEngineState(int state) override { states.push_back(state); }
  void OnLog(int level, const char* text) override {
    std::lock_guard<std::mutex> guard(mutex_);
    logs_.emplace_back(level, text);
  }

 private:
  std::mutex mutex_;  // OnLog may come from the stack's thread
  std::vector<std::pair<int, std::string>> logs_;
};
