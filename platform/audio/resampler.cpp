/*
 * Keeps one speex state between calls, so a stream fed in pieces joins smoothly, and rebuilds it
 * when a rate changes.
 */
#include "platform/audio/resampler.h"

#include <speex/speex_resampler.h>

namespace platform::audio {

Resampler::~Resampler() {
  if (state_) speex_resampler_destroy(state_);
}

void Resampler::Process(int in_rate, int out_rate, const int16_t* in, size_t count, std::vector<int16_t>& out) {
  if (in_rate == out_rate) {
    out.insert(out.end(), in, in + count);
    return;
  }
  if (!state_ || in_rate != in_rate_ || out_rate != out_rate_) {
    if (state_) speex_resampler_destroy(state_);
    int err = 0;
    state_ = speex_resampler_init(1, static_cast<spx_uint32_t>(in_rate), static_cast<spx_uint32_t>(out_rate),
                                  SPEEX_RESAMPLER_QUALITY_VOIP, &err);
    // Stored even when init fails; the null state_ makes the next call try again.
    in_rate_ = in_rate;
    out_rate_ = out_rate;
    if (!state_) return;
  }
  const size_t start = out.size();
  // 160 samples from 8000 to 16000 get room for 320 plus 16 spare; the last resize trims to what
  // was written.
  const size_t room = count * static_cast<size_t>(out_rate) / static_cast<size_t>(in_rate) + 16;
  out.resize(start + room);
  spx_uint32_t in_len = static_cast<spx_uint32_t>(count);
  spx_uint32_t out_len = static_cast<spx_uint32_t>(room);
  speex_resampler_process_int(state_, 0, in, &in_len, out.data() + start, &out_len);
  out.resize(start + out_len);
}

}  // namespace platform::audio
