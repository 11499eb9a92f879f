/*
 * Checks when and in what order a RunLoop runs its timers, delayed calls and posted tasks,
 * including runs nested inside a task. The fixture's tests use the virtual clock, which the loop
 * itself steps to the next due time, so they can expect exact milliseconds without waiting. The
 * last test uses the real clock and can only set lower bounds.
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
  // The repeating timer is due at 100, 200 and 300 ms and the one-shot at 250; the next tick, at
  // 400, lies beyond the 350 ms run.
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
  // Cancelled at 400 ms, 100 ms before it is due; the run that follows passes that moment.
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
    loop.run_for(0.7);  // as a screen lets the loop run while it waits
    nested_end = elapsed();
  });
  loop.run_for(1.0);
  // The nested run starts at 50 ms and lasts 700, and the ticks from 100 to 700 fire inside it.
  // The outer run still ends at its own deadline, 1000 ms, not 700 ms later.
  EXPECT_EQ(nested_end, 750);
  EXPECT_EQ(ticks.size(), 10u);
  EXPECT_EQ(elapsed(), 1000);
}

// The engine pump delivers an event whose handler waits 0.5 s on the loop (as the in-call
// screen's close does): the pump is not entered again from inside itself, the other timers go
// on, and afterwards the pump fires once for the time it missed and keeps its 0.1 s rhythm.
TEST_F(RunLoopTest, RepeatingTimerIsNotReenteredByANestedRunInsideItsTask) {
  std::vector<int64_t> pumps;
  std::vector<int64_t> others;
  int depth = 0;
  int deepest = 0;
  loop.add_timer(0.1, true, [&] {
    deepest = std::max(deepest, ++depth);
    pumps.push_back(elapsed());
    // Only the second call nests a run, from 200 to 700 ms; depth would reach 2 if the timer fired
    // again during it.
    if (pumps.size() == 2) loop.run_for(0.5);
    --depth;
  });
  loop.add_timer(0.15, true, [&] { others.push_back(elapsed()); });
  loop.run_for(1.0);
  EXPECT_EQ(deepest, 1);
  // The ticks due from 300 to 600 ms are dropped while the task is busy. One call follows at 700,
  // when the nested run ends, and the rhythm goes on from 800.
  EXPECT_EQ(pumps, (std::vector<int64_t>{100, 200, 700, 800, 900, 1000}));
  EXPECT_EQ(others, (std::vector<int64_t>{150, 300, 450, 600, 750, 900}));
  EXPECT_EQ(elapsed(), 1000) << "the nested run neither spun on the busy timer nor overran";
}

// A repeating timer that cancels itself from inside a nested run is gone afterwards.
TEST_F(RunLoopTest, RepeatingTimerCancelledDuringItsOwnNestedRunStaysCancelled) {
  int count = 0;
  // Declared before the timer so that its task can capture it by reference; the task first runs
  // under run_for, when the id has been assigned.
  RunLoop::TimerId id = 0;
  id = loop.add_timer(0.1, true, [&] {
    ++count;
    // The first tick comes at 100 ms and the cancel at 150, inside the nested run that ends at
    // 300. The timer's task is still on the stack then, so returning from it must not schedule the
    // timer again.
    loop.perform_after(0.05, [&] { loop.cancel(id); });
    loop.run_for(0.2);
  });
  loop.run_for(1.0);
  EXPECT_EQ(count, 1);
  EXPECT_FALSE(loop.is_scheduled(id));
}

TEST_F(RunLoopTest, TimerCancellingItselfAndAddingAnother) {
  int count = 0;
  RunLoop::TimerId id = 0;
  bool follow_up = false;
  id = loop.add_timer(1.0, true, [&] {
    if (++count == 3) {
      loop.cancel(id);
      // A call added with no delay from within a timer's task still runs during the same run_for.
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
    for (int i = 0; i < 100; ++i) loop.post([&, i] { order.push_back(i); });
  });
  // Joined first, so all 100 posts are queued before the loop runs any of them.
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
  // The timer is due at 50 ms, yet the run lasts its full 80 ms although nothing else is waiting.
  loop.run_for(0.08);
  EXPECT_TRUE(ran);
  EXPECT_GE(platform::clock_now_ms() - start, 80);
}

}  // namespace
