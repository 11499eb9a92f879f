/*
 * Drives a run loop on the virtual clock, so delays of seconds are checked to the millisecond
 * without waiting for them, and once on the real clock. The fixture switches the process-wide
 * clock to virtual before each test and back after it. Timers and posted tasks record what they
 * did while run_for or run_until turns the loop, and the test then compares the records.
 */
#include "platform/foundation/run_loop.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/clock.h"

namespace {

using platform::RunLoop;

class RunLoopTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::clock_use_virtual(); }
  void TearDown() override { platform::clock_use_real(); }
  RunLoop loop;
  int64_t start = platform::clock_now_ms();
  int64_t elapsed() const { return platform::clock_now_ms() - start; }
};

TEST_F(RunLoopTest, OneShotAndRepeatingTimersFireOnTheSteppedClock) {
  std::vector<std::pair<char, int64_t>> fired;
  loop.perform_after(0.25, [&] { fired.push_back({'a', elapsed()}); });
  RunLoop::TimerId tick = loop.add_timer(0.1, true, [&] { fired.push_back({'t', elapsed()}); });
  loop.run_for(0.35);
  EXPECT_EQ(elapsed(), 350);
  // Firing follows due time, not the order of adding: the one-shot due at 250 ms falls between the
  // ticks at 200 and 300. The tick at 400 lies beyond the 350 ms run.
  std::vector<std::pair<char, int64_t>> expected{{'t', 100}, {'t', 200}, {'a', 250}, {'t', 300}};
  EXPECT_EQ(fired, expected);
  EXPECT_TRUE(loop.is_scheduled(tick));
  loop.cancel(tick);
  loop.run_for(1.0);
  EXPECT_EQ(fired.size(), 4u);
}

TEST_F(RunLoopTest, CancelledDelayedCallNeverRuns) {
  bool ran = false;
  RunLoop::TimerId id = loop.perform_after(0.5, [&] { ran = true; });
  loop.run_for(0.4);
  loop.cancel(id);
  loop.run_for(1.0);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(loop.is_scheduled(id));
  loop.cancel(id);  // harmless
}

TEST_F(RunLoopTest, NestedRunForInsideATimerKeepsOtherTimersGoing) {
  std::vector<int64_t> ticks;
  int64_t nested_end = -1;
  loop.add_timer(0.1, true, [&] { ticks.push_back(elapsed()); });
  loop.perform_after(0.05, [&] {
    // The nested run starts at 50 ms and ends at 750. Ticks 100 to 700 fire inside it, 800 to 1000
    // in the outer run, which still stops at 1000.
    loop.run_for(0.7);  // as a screen lets the loop run while it waits
    nested_end = elapsed();
  });
  loop.run_for(1.0);
  EXPECT_EQ(nested_end, 750);
  EXPECT_EQ(ticks.size(), 10u);
  EXPECT_EQ(elapsed(), 1000);
}

TEST_F(RunLoopTest, TimerCancellingItselfAndAddingAnother) {
  int count = 0;
  // Declared ahead of the callback, which captures it by reference, because the id is known only
  // once add_timer returns.
  RunLoop::TimerId id = 0;
  bool follow_up = false;
  id = loop.add_timer(1.0, true, [&] {
    if (++count == 3) {
      loop.cancel(id);
      loop.perform_after(0, [&] { follow_up = true; });
    }
  });
  loop.run_for(10.0);
  EXPECT_EQ(count, 3);
  EXPECT_TRUE(follow_up);
}

TEST_F(RunLoopTest, TasksPostedFromOtherThreadsRunOnTheLoopInOrder) {
  std::vector<int> order;
  std::thread worker([&] {
    // Each task copies i, since the loop variable has moved on by the time the task runs.
    for (int i = 0; i < 100; ++i) loop.post([&, i] { order.push_back(i); });
  });
  worker.join();
  EXPECT_TRUE(loop.run_until([&] { return order.size() == 100; }, 5.0));
  for (int i = 0; i < 100; ++i) ASSERT_EQ(order[static_cast<size_t>(i)], i);
  EXPECT_EQ(elapsed(), 0) << "waiting for posts does not move the virtual clock";
}

TEST(RunLoopRealClock, RunForWaitsForDueTimers) {
  RunLoop loop;
  std::atomic<bool> ran{false};
  const int64_t start = platform::clock_now_ms();
  loop.perform_after(0.05, [&] { ran = true; });
  loop.run_for(0.08);
  EXPECT_TRUE(ran);
  EXPECT_GE(platform::clock_now_ms() - start, 80);
}

}  // namespace
