/*
 * Lets a thread sleep until another thread signals it or a periodic tick falls due, whichever
 * comes first. Set and StartTimer change the state under the mutex and then wake the waiter. Wait
 * works out anew on each turn whether to sleep until its deadline or the next tick.
 */
#include "SipEngine/audio/timed_event.h"

void TimedEvent::Set() {
  {
    std::lock_guard lock(mutex_);
    set_ = true;
  }
  wake_.notify_one();
}

bool TimedEvent::Wait(int timeout_ms) {
  std::unique_lock lock(mutex_);
  const auto deadline = timeout_ms == kForever
                            ? std::chrono::steady_clock::time_point::max()
                            : std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!set_) {
    const auto until = next_tick_ ? std::min(deadline, *next_tick_) : deadline;
    const bool had_timer = next_tick_.has_value();
    // A timer started meanwhile ends the wait too, so that its first tick is not slept through.
    const auto woken = [this, had_timer] { return set_ || next_tick_.has_value() != had_timer; };
    if (until == std::chrono::steady_clock::time_point::max()) {
      wake_.wait(lock, woken);
    } else {
      wake_.wait_until(lock, until, woken);
    }
    if (set_) break;
    const auto now = std::chrono::steady_clock::now();
    // Missed ticks count as one: with a 10 ms period, a tick due at 100 and seen at 125 returns
    // once and moves the next to 130.
    if (next_tick_ && now >= *next_tick_) {
      while (*next_tick_ <= now) *next_tick_ += period_;
      return true;
    }
    if (now >= deadline) return false;
  }
  set_ = false;
  return true;
}

void TimedEvent::StartTimer(int period_ms) {
  {
    std::lock_guard lock(mutex_);
    period_ = std::chrono::milliseconds(period_ms);
    next_tick_ = std::chrono::steady_clock::now() + period_;
  }
  wake_.notify_all();
}

void TimedEvent::StopTimer() {
  std::lock_guard lock(mutex_);
  next_tick_.reset();
}
