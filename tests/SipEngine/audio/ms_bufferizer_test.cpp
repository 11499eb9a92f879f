// The byte queue between the unit's callbacks and the engine, and the record thread's event.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <numeric>
#include <thread>
#include <vector>

#include "SipEngine/audio/ms_bufferizer.h"
#include "SipEngine/audio/timed_event.h"

namespace {

// Checks that queued bytes come out in order whatever blocks they arrived in, and that a timed
// event wakes its waiter both by hand and by timer. Block builds the input by writing bytes at
// b_wptr, which leaves the write pointer just past the data. The queue tests put such blocks in
// and take them out through the fixture's Read, while the event tests need no fixture.
mblk_t* Block(std::initializer_list<uint8_t> bytes) {
  mblk_t* block = allocb(bytes.size(), 0);
  for (uint8_t byte : bytes) *block->b_wptr++ = byte;
  return block;
}

class MSBufferizerTest : public testing::Test {
 protected:
  ~MSBufferizerTest() override { ms_bufferizer_destroy(queue_); }
  // An empty result means that the queue did not deliver the full count.
  std::vector<uint8_t> Read(size_t count) {
    std::vector<uint8_t> out(count, 0xee);
    return ms_bufferizer_read(queue_, out.data(), count) == count ? out : std::vector<uint8_t>{};
  }
  MSBufferizer* queue_ = ms_bufferizer_new();
};

TEST_F(MSBufferizerTest, ReadsAcrossBlocksAndChainsAndKeepsTheRest) {
  ms_bufferizer_put(queue_, Block({1, 2, 3}));
  // One put carries two linked blocks, so the total is 3 + 3 + 4 = 10 bytes.
  mblk_t* chained = Block({4, 5});
  chained->b_cont = Block({6});
  ms_bufferizer_put(queue_, chained);
  ms_bufferizer_put(queue_, Block({7, 8, 9, 10}));
  EXPECT_EQ(10u, ms_bufferizer_get_avail(queue_));
  EXPECT_EQ((std::vector<uint8_t>{1, 2}), Read(2));
  // Takes the last byte of the first block, both blocks of the chain and one byte of the third.
  EXPECT_EQ((std::vector<uint8_t>{3, 4, 5, 6, 7}), Read(5));
  EXPECT_EQ(3u, ms_bufferizer_get_avail(queue_));
  EXPECT_TRUE(Read(4).empty());  // too few: nothing is taken
  EXPECT_EQ(3u, ms_bufferizer_get_avail(queue_));
  EXPECT_EQ((std::vector<uint8_t>{8, 9, 10}), Read(3));
  EXPECT_EQ(0u, ms_bufferizer_get_avail(queue_));
}

TEST_F(MSBufferizerTest, FlushEmptiesEverything) {
  ms_bufferizer_put(queue_, Block({1, 2, 3}));
  // A block without bytes must not upset the flush or the reads after it.
  ms_bufferizer_put(queue_, Block({}));
  ms_bufferizer_flush(queue_);
  EXPECT_EQ(0u, ms_bufferizer_get_avail(queue_));
  ms_bufferizer_put(queue_, Block({4}));
  EXPECT_EQ((std::vector<uint8_t>{4}), Read(1));
}

TEST(TimedEventTest, WakesWhenSetOrWhenItsTimerFires) {
  TimedEvent event;
  EXPECT_FALSE(event.Wait(5));
  event.Set();
  EXPECT_TRUE(event.Wait(0));
  EXPECT_FALSE(event.Wait(5));  // reset by the wait
  event.StartTimer(10);
  // Three successes in a row need a repeating timer, since each wait resets the event.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(event.Wait(1000));
  event.StopTimer();
  // Lasts three 10 ms periods, so a timer still running would show.
  EXPECT_FALSE(event.Wait(30));
}

// The record thread waits without a bound while nothing records; starting the timer must reach it.
TEST(TimedEventTest, AWaitWithoutBoundWakesAtTheFirstTickOfATimerStartedMeanwhile) {
  TimedEvent event;
  std::thread starter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    event.StartTimer(10);
  });
  EXPECT_TRUE(event.Wait(TimedEvent::kForever));
  // Joined before StopTimer, so the stop cannot overtake the start.
  starter.join();
  event.StopTimer();
  // Set may run before or after the wait begins; a set event stays set until a wait takes it.
  std::thread setter([&] { event.Set(); });
  EXPECT_TRUE(event.Wait(TimedEvent::kForever));
  setter.join();
}

}  // namespace
