#include "platform/foundation/run_loop.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>

#include "platform/foundation/clock.h"

namespace platform {
namespace {

int64_t to_ms(double seconds) { return seconds <= 0 ? 0 : static_cast<int64_t>(std::llround(seconds * 1000.0)); }

}  // namespace

RunLoop& RunLoop::main() {
  static RunLoop instance;
  return instance;
}

void RunLoop::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(task));
  }
  wake_.notify_all();
}

RunLoop::TimerId RunLoop::add_timer(double interval_s, bool repeats, Task task) {
  const int64_t interval = to_ms(interval_s);
  TimerId id;
  {
    std::lock_guard lock(mutex_);
    id = next_id_++;
    // A repeating timer of no interval would spin; one millisecond is the shortest period.
    timers_[id] = Timer{clock_now_ms() + interval, repeats ? std::max<int64_t>(interval, 1) : 0, repeats,
                        std::move(task)};
  }
  wake_.notify_all();
  return id;
}

void RunLoop::cancel(TimerId id) {
  std::lock_guard lock(mutex_);
  timers_.erase(id);
}

bool RunLoop::is_scheduled(TimerId id) const {
  std::lock_guard lock(mutex_);
  return timers_.count(id) != 0;
}

bool RunLoop::run_one_posted() {
  Task task;
  {
    std::lock_guard lock(mutex_);
    if (posted_.empty()) return false;
    task = std::move(posted_.front());
    posted_.pop_front();
  }
  task();
  return true;
}

// Fires the earliest timer that is due; the task runs without the lock, so it may add, cancel
// or nest a run of its own.
bool RunLoop::fire_one_due(int64_t now_ms) {
  Task task;
  TimerId repeating = 0;
  {
    std::lock_guard lock(mutex_);
    auto earliest = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      const Timer& timer = it->second;
      if (timer.running || timer.due_ms > now_ms) continue;
      if (earliest == timers_.end() || timer.due_ms < earliest->second.due_ms) earliest = it;
    }
    if (earliest == timers_.end()) return false;
    Timer& timer = earliest->second;
    if (timer.repeats) {
      task = timer.task;
      repeating = earliest->first;
      timer.running = true;
      // A late repeating timer fires once and then keeps its rhythm, like the platform's.
      do timer.due_ms += timer.interval_ms;
      while (timer.due_ms <= now_ms);
    } else {
      task = std::move(timer.task);
      timers_.erase(earliest);
    }
  }
  task();
  if (repeating) repeating_task_done(repeating);
  return true;
}

// The task may have cancelled its timer meanwhile.
void RunLoop::repeating_task_done(TimerId id) {
  std::lock_guard lock(mutex_);
  if (auto it = timers_.find(id); it != timers_.end()) it->second.running = false;
}

int64_t RunLoop::next_due_ms() const {
  std::lock_guard lock(mutex_);
  int64_t next = INT64_MAX;
  for (const auto& [id, timer] : timers_)
    if (!timer.running) next = std::min(next, timer.due_ms);
  return next;
}

void RunLoop::wait_real(int64_t until_ms) {
  std::unique_lock lock(mutex_);
  const int64_t now = clock_now_ms();
  if (!posted_.empty() || until_ms <= now) return;
  wake_.wait_for(lock, std::chrono::milliseconds(until_ms - now));
}

void RunLoop::run_pending() {
  while (run_one_posted() || fire_one_due(clock_now_ms())) {
  }
}

void RunLoop::run_for(double seconds) {
  const int64_t end = clock_now_ms() + to_ms(seconds);
  for (;;) {
    run_pending();
    const int64_t now = clock_now_ms();
    if (now >= end) return;
    const int64_t next = std::min(next_due_ms(), end);
    if (clock_is_virtual())
      clock_advance_ms(next - now);
    else
      wait_real(next);
  }
}

bool RunLoop::run_until(const std::function<bool()>& done, double timeout_s) {
  using std::chrono::steady_clock;
  const auto deadline = steady_clock::now() + std::chrono::milliseconds(to_ms(timeout_s));
  for (;;) {
    run_pending();
    if (done()) return true;
    if (steady_clock::now() >= deadline) return done();
    // `done` may watch other threads without a post: look again at least every 10 ms.
    int64_t wait_ms = 10;
    if (!clock_is_virtual()) {
      const int64_t next = next_due_ms();
      if (next != INT64_MAX) wait_ms = std::clamp<int64_t>(next - clock_now_ms(), 0, wait_ms);
    }
    std::unique_lock lock(mutex_);
    if (posted_.empty()) wake_.wait_for(lock, std::chrono::milliseconds(wait_ms));
  }
}

}  // namespace platform
