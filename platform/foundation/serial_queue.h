#pragma once
// A serial queue: tasks run one at a time, in the order they came, on a thread of the queue's own
// (started by the first task, so a queue never used costs no thread), as the platform's serial
// dispatch queues do. Tasks may be added from any thread. The destructor runs what is queued,
// then ends the thread.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

class SerialQueue {
 public:
  using Task = std::function<void()>;

  SerialQueue() = default;
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void async(Task task);
  // Blocks until every task added before the call has run.
  void wait_until_idle();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Task> tasks_;  // guarded by mutex_
  bool running_ = false;    // guarded by mutex_: a task is being run
  bool stopping_ = false;   // guarded by mutex_
  std::thread thread_;      // started under mutex_
};

}  // namespace platform
