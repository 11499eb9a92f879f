#pragma once
// The main run loop: tasks posted from any thread, one-shot and repeating timers, cancellable
// delayed calls and nested "run for N seconds", all on the process clock (clock.h). With the
// virtual clock, running jumps time from one due timer to the next instead of waiting.
// A repeating timer never fires again while its own task runs: a nested run inside it (a screen
// waiting inside an engine event that the pump delivered) leaves it out, and it keeps its rhythm
// afterwards.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

namespace platform {

class RunLoop {
 public:
  using Task = std::function<void()>;
  using TimerId = uint64_t;  // 0 is never a timer

  static RunLoop& main();

  RunLoop() = default;
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // Any thread: runs `task` on the loop's thread at its next turn.
  void post(Task task);

  // A timer firing `interval_s` from now, again every interval when `repeats`.
  TimerId add_timer(double interval_s, bool repeats, Task task);
  TimerId perform_after(double delay_s, Task task) { return add_timer(delay_s, false, std::move(task)); }
  // Cancelling an unknown or already fired one-shot timer does nothing.
  void cancel(TimerId id);
  bool is_scheduled(TimerId id) const;

  // Runs tasks and timers until the clock has advanced by `seconds`; may be nested in a task.
  void run_for(double seconds);
  // Runs tasks and timers until `done` answers true or `timeout_s` of real time have passed,
  // without moving a virtual clock. Returns done().
  bool run_until(const std::function<bool()>& done, double timeout_s);
  // Runs the posted tasks and the timers due now, without waiting.
  void run_pending();

 private:
  struct Timer {
    int64_t due_ms;
    int64_t interval_ms;
    bool repeats;
    Task task;
    bool running = false;  // its task is on the stack: a nested run must not fire it again
  };

  bool run_one_posted();
  bool fire_one_due(int64_t now_ms);
  void repeating_task_done(TimerId id);
  int64_t next_due_ms() const;  // INT64_MAX when no timer that may fire
  void wait_real(int64_t until_ms);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> posted_;          // guarded by mutex_
  std::map<TimerId, Timer> timers_;  // guarded by mutex_
  TimerId next_id_ = 1;              // guarded by mutex_
};

}  // namespace platform
