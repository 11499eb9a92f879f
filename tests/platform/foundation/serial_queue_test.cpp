#include "platform/foundation/serial_queue.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using platform::SerialQueue;

// Tasks from several threads run one at a time, each thread's in its order, off the callers'
// threads; a wait returns once all have run.
TEST(SerialQueue, TasksFromManyThreadsRunOneAtATimeInOrder) {
  SerialQueue queue;
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  std::vector<std::vector<int>> seen(4);  // written only by the queue's thread
  std::thread::id queue_thread;
  std::vector<std::thread> callers;
  for (int caller = 0; caller < 4; ++caller)
    callers.emplace_back([&, caller] {
      for (int i = 0; i < 100; ++i)
        queue.async([&, caller, i] {
          if (running.fetch_add(1) != 0) overlapped = true;
          queue_thread = std::this_thread::get_id();
          seen[static_cast<size_t>(caller)].push_back(i);
          running.fetch_sub(1);
        });
    });
  for (auto& t : callers) t.join();
  queue.wait_until_idle();
  EXPECT_FALSE(overlapped);
  EXPECT_NE(queue_thread, std::this_thread::get_id());
  for (const auto& one : seen) {
    ASSERT_EQ(one.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(one[static_cast<size_t>(i)], i);
  }
}

TEST(SerialQueue, TheEndRunsWhatIsQueued) {
  std::atomic<int> ran{0};
  {
    SerialQueue queue;
    queue.wait_until_idle();  // nothing queued: returns at once
    for (int i = 0; i < 50; ++i) queue.async([&] { ++ran; });
  }
  EXPECT_EQ(ran.load(), 50);
}

}  // namespace
