#pragma once
// RTCP of one channel (RFC 3550 section 6): compound reports (SR or RR, then SDES CNAME) and the
// round trip measured from the report blocks the peer sends about our stream.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "deps/voiceengine/src/receive_statistics.h"
#include "deps/voiceengine/src/send_stream.h"

namespace webrtc::voe {

class RtcpSession {
 public:
  RtcpSession();

  // Builds the next compound report. sender: our figures when we sent since the last report;
  // block: the figures of the stream we receive (remote_ssrc), or null. Returns its size.
  size_t BuildReport(const SenderFigures& sender, bool as_sender, const ReportBlockFigures* block,
                     uint32_t remote_ssrc, int64_t now_ms, uint8_t* out, size_t room);
  // A received compound packet; false (and nothing taken) when it is malformed.
  bool OnPacket(const uint8_t* data, size_t size, uint32_t our_ssrc, int64_t now_ms);

  int rtt_ms() const;
  // When the next report is due, from the randomised interval; the first comes soon.
  bool ReportDue(int64_t now_ms);
  // When the next report is due; -1 before the first ReportDue.
  int64_t next_report_ms() const;

 private:
  void OnReportBlock(const uint8_t* block, uint32_t our_ssrc, int64_t now_ms);

  mutable std::mutex mutex_;  // guards everything: module thread sends, receive thread parses
  uint32_t last_sr_compact_ = 0;  // middle 32 bits of the last SR's NTP time
  int64_t last_sr_arrival_ms_ = 0;
  bool have_sr_ = false;
  int rtt_ms_ = 0;  // 0 until a report block about our stream gives one
  int64_t next_report_ms_ = -1;
  std::string cname_;
};

// NTP time of a moment of the process clock.
uint64_t NtpTime(int64_t now_ms);

}  // namespace webrtc::voe
