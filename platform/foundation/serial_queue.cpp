/*
 * Runs tasks one at a time, in the order queued, on a single worker thread started by the first
 * async call.
 */
#include "platform/foundation/serial_queue.h"

namespace platform {

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // Tasks still queued run first, since run leaves only when the queue is empty.
  if (thread_.joinable()) thread_.join();
}

void SerialQueue::async(Task task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  changed_.notify_all();
}

// Never call this from a task: running_ stays true until that task returns.
void SerialQueue::wait_until_idle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return tasks_.empty() && !running_; });
}

void SerialQueue::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !tasks_.empty() || stopping_; });
    if (tasks_.empty()) return;  // stopping, with nothing left to run
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    // Set under the same lock as the pop; otherwise wait_until_idle could see an empty queue and
    // return early.
    running_ = true;
    lock.unlock();
    task();
    lock.lock();
    running_ = false;
    changed_.notify_all();
  }
}

}  // namespace platform
