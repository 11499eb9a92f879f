/*
 * Turns the sequence numbers, timestamps and arrival times of one RTP stream into loss and jitter
 * figures. OnPacket updates the counters, and the loss methods compare the packets implied by the
 * sequence range with those that arrived. TakeReport also stores both totals as the start of the
 * next interval, which Peek leaves alone. There is no lock here, so callers must serialise access.
 */
#include "deps/voiceengine/src/receive_statistics.h"

#include <algorithm>
#include <cstdlib>

namespace webrtc::voe {
namespace {
constexpr uint16_t kMaxDropout = 3000;
constexpr uint16_t kMaxMisorder = 100;
}  // namespace

void ReceiveStatistics::Reset() { *this = ReceiveStatistics(); }

void ReceiveStatistics::OnPacket(uint16_t sequence, uint32_t timestamp, uint32_t arrival, size_t bytes) {
  ++packets_;
  bytes_ += bytes;
  if (!started_) {
    started_ = true;
    base_seq_ = sequence;
    max_seq_ = sequence;
  } else {
    // The 16-bit difference wraps: 2 after 65534 gives 4, a step forward, while a packet one
    // behind gives 65535.
    const uint16_t delta = static_cast<uint16_t>(sequence - max_seq_);
    if (delta < kMaxDropout) {
      if (sequence < max_seq_) cycles_ += 1u << 16;
      max_seq_ = sequence;
    } else if (delta <= 65535 - kMaxMisorder) {
      // A jump far ahead: the source restarted its numbering.
      base_seq_ = sequence;
      max_seq_ = sequence;
      cycles_ = 0;
      received_ = 0;
      expected_prior_ = received_prior_ = 0;
    }
    // else: a late or duplicated packet, counted as received only.
  }
  ++received_;
  const int64_t transit = static_cast<int64_t>(arrival) - static_cast<int64_t>(timestamp);
  if (have_transit_) {
    int64_t d = std::llabs(static_cast<long long>(transit - last_transit_));
    if (d > (1 << 20)) d = 0;  // a timestamp jump, not jitter
    // The value is kept times 16 for a smoothing gain of 1/16: from zero, a deviation of 160
    // stores 160 and reports as 10.
    jitter_q4_ += d - ((jitter_q4_ + 8) >> 4);
  }
  last_transit_ = transit;
  have_transit_ = true;
}

uint32_t ReceiveStatistics::CumulativeLost() const {
  // Both ends count, hence the 1: base 65534 and maximum 2 after one wrap give 65538 - 65534 + 1 =
  // 5.
  const int64_t expected = static_cast<int64_t>(cycles_ + max_seq_) - base_seq_ + 1;
  const int64_t lost = expected - received_;
  if (lost < 0) return 0;
  return lost > 0x7fffff ? 0x7fffff : static_cast<uint32_t>(lost);
}

uint8_t ReceiveStatistics::FractionSincePrior() const {
  const uint32_t expected = cycles_ + max_seq_ - base_seq_ + 1;
  const int64_t expected_interval = static_cast<int64_t>(expected) - expected_prior_;
  const int64_t received_interval = static_cast<int64_t>(received_) - received_prior_;
  const int64_t lost_interval = expected_interval - received_interval;
  if (expected_interval <= 0 || lost_interval <= 0) return 0;
  // 5 lost of 50 expected give 1280 / 50 = 25. A total loss would be 256, which the cap keeps from
  // wrapping to 0.
  return static_cast<uint8_t>(std::min<int64_t>(255, (lost_interval << 8) / expected_interval));
}

ReportBlockFigures ReceiveStatistics::Peek() const {
  ReportBlockFigures f;
  if (!started_) return f;
  f.fraction_lost = FractionSincePrior();
  if (f.fraction_lost == 0) f.fraction_lost = last_fraction_;
  f.cumulative_lost = CumulativeLost();
  f.extended_max = cycles_ + max_seq_;
  f.jitter = static_cast<uint32_t>(jitter_q4_ >> 4);
  return f;
}

ReportBlockFigures ReceiveStatistics::TakeReport() {
  ReportBlockFigures f = Peek();
  if (!started_) return f;
  // Peek may have put in the previous interval's fraction, so the real one is computed again,
  // before the prior totals move.
  f.fraction_lost = FractionSincePrior();
  last_fraction_ = f.fraction_lost;
  expected_prior_ = cycles_ + max_seq_ - base_seq_ + 1;
  received_prior_ = received_;
  return f;
}

}  // namespace webrtc::voe
