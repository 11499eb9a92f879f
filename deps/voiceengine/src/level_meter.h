#pragma once
// Speech level 0-9 from the loudest sample of the last ten 10 ms frames.
#include <algorithm>
#include <atomic>
#include <cstdint>

namespace webrtc::voe {

class LevelMeter {
 public:
  void Update(const int16_t* frame, size_t count) {
    // Blocks of a fixed size, which the compiler turns into vector instructions.
    constexpr size_t kBlock = 16;
    int16_t high = 0, low = 0;
    size_t i = 0;
    for (; i + kBlock <= count; i += kBlock) {
      for (size_t j = i; j < i + kBlock; ++j) {
        high = std::max(high, frame[j]);
        low = std::min(low, frame[j]);
      }
    }
    for (; i < count; ++i) {
      high = std::max(high, frame[i]);
      low = std::min(low, frame[i]);
    }
    peak_ = std::max({peak_, static_cast<int>(high), -static_cast<int>(low)});
    if (++frames_ < 10) return;
    level_ = std::min(9, peak_ * 10 / 32768);
    peak_ = 0;
    frames_ = 0;
  }
  unsigned int level() const { return static_cast<unsigned int>(level_.load()); }

 private:
  int peak_ = 0;
  int frames_ = 0;
  std::atomic<int> level_{0};
};

}  // namespace webrtc::voe
