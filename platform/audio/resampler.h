#pragma once
// Sample-rate conversion of mono 16-bit audio (speexdsp), a plain copy when the rates match.
#include <cstddef>
#include <cstdint>
#include <vector>

struct SpeexResamplerState_;

namespace platform::audio {

class Resampler {
 public:
  Resampler() = default;
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  // Appends the converted samples to out. Rates may change between calls.
  void Process(int in_rate, int out_rate, const int16_t* in, size_t count, std::vector<int16_t>& out);

 private:
  SpeexResamplerState_* state_ = nullptr;
  int in_rate_ = 0;
  int out_rate_ = 0;
};

}  // namespace platform::audio
