/*
 * Mixes a pair of sine waves into audio that is already in the buffer. Start sets the frequencies,
 * amplitude and length, and repeated AddTo calls then carry the tone across frames through
 * position_ and remaining_. Nothing here locks, so the caller has to keep Start and AddTo from
 * overlapping.
 */
#include "deps/voiceengine/src/dtmf_tone.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace webrtc::voe {

// Event 5 is row 1, column 1, giving 770 and 1336 Hz; event 10 (*) is row 3, column 0, giving 941
// and 1209 Hz.
bool DtmfTone::Frequencies(int event, double& low, double& high) {
  static const double kLow[] = {697, 770, 852, 941};
  static const double kHigh[] = {1209, 1336, 1477, 1633};
  // Keypad position of each event: row, column.
  static const int kRow[] = {3, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 0, 1, 2, 3};
  static const int kColumn[] = {1, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 2, 3, 3, 3, 3};
  if (event < 0 || event > 15) return false;
  low = kLow[kRow[event]];
  high = kHigh[kColumn[event]];
  return true;
}

bool DtmfTone::Start(int event, int length_ms, int attenuation_db, int rate) {
  if (!Frequencies(event, low_, high_)) return false;
  // 0 dBm0 is 3.14 dB below the full-scale sine.
  amplitude_ = 32767.0 * std::pow(10.0, (-3.14 - attenuation_db) / 20.0);
  rate_ = rate;
  position_ = 0;
  // 100 ms at 16000 Hz is 1600 samples.
  remaining_ = static_cast<size_t>(length_ms) * static_cast<size_t>(rate) / 1000;
  return true;
}

void DtmfTone::AddTo(int16_t* samples, size_t count, int rate) {
  if (remaining_ == 0) return;
  if (rate != rate_) {
    // The audio changed rate under a running tone: keep its place in time.
    position_ = position_ * static_cast<size_t>(rate) / static_cast<size_t>(rate_);
    // Going from 8000 to 16000 Hz, 400 samples left become 800, still 50 ms.
    remaining_ = remaining_ * static_cast<size_t>(rate) / static_cast<size_t>(rate_);
    rate_ = rate;
  }
  const double step = 2.0 * std::numbers::pi / rate_;
  for (size_t i = 0; i < count && remaining_ > 0; ++i, ++position_, --remaining_) {
    const double t = static_cast<double>(position_) * step;
    const double tone = amplitude_ * (std::sin(low_ * t) + std::sin(high_ * t));
    samples[i] = static_cast<int16_t>(std::clamp(samples[i] + tone, -32768.0, 32767.0));
  }
}

}  // namespace webrtc::voe
