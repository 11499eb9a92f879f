#pragma once
// Statistics of one received RTP stream (RFC 3550 appendix A.1, A.3 and A.8).
#include <cstddef>
#include <cstdint>

namespace webrtc::voe {

struct ReportBlockFigures {
  uint8_t fraction_lost = 0;  // of 256, since the previous report
  uint32_t cumulative_lost = 0;
  uint32_t extended_max = 0;
  uint32_t jitter = 0;  // RTP timestamp units
};

class ReceiveStatistics {
 public:
  void Reset();
  // arrival in RTP timestamp units of the stream's clock.
  void OnPacket(uint16_t sequence, uint32_t timestamp, uint32_t arrival, size_t bytes);
  // Figures for a report block; starts a new interval for the fraction lost.
  ReportBlockFigures TakeReport();
  // The same figures without starting a new interval.
  ReportBlockFigures Peek() const;

  bool started() const { return started_; }
  uint32_t packets() const { return packets_; }
  uint64_t bytes() const { return bytes_; }

 private:
  uint32_t CumulativeLost() const;
  uint8_t FractionSincePrior() const;

  bool started_ = false;
  uint16_t max_seq_ = 0;
  uint32_t cycles_ = 0;
  uint32_t base_seq_ = 0;
  uint32_t received_ = 0;
  uint32_t expected_prior_ = 0;
  uint32_t received_prior_ = 0;
  uint8_t last_fraction_ = 0;
  int64_t jitter_q4_ = 0;
  int64_t last_transit_ = 0;
  bool have_transit_ = false;
  uint32_t packets_ = 0;
  uint64_t bytes_ = 0;
};

}  // namespace webrtc::voe
