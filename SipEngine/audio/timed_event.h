#pragma once
// An auto-reset event that can also fire by itself every period (a periodic timer on the event).
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

class TimedEvent {
 public:
  static constexpr int kForever = -1;

  void Set();
  // True when set (or its timer fired) within timeout_ms (kForever: no bound); the event is
  // reset again.
  bool Wait(int timeout_ms);
  // Also wakes a Wait in progress, so that it follows the timer from now on.
  void StartTimer(int period_ms);
  void StopTimer();

 private:
  std::mutex mutex_;  // guards everything below
  std::condition_variable wake_;
  bool set_ = false;
  std::chrono::steady_clock::duration period_{};
  std::optional<std::chrono::steady_clock::time_point> next_tick_;
};
