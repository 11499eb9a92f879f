/*
 * Builds and reads RTCP compound packets for one session and decides when a report is due.
 * BuildReport writes a sender or receiver report followed by a source description, while OnPacket
 * keeps the time of the last sender report and derives the round trip from blocks about our own
 * stream. That stored time goes back to the remote side in our next block, so it can measure the
 * round trip too. The mutex guards the state shared by these calls.
 */
#include "deps/voiceengine/src/rtcp_session.h"

#include <cstdio>
#include <cstring>
#include <random>

#include "deps/voiceengine/src/rtp_header.h"
#include "platform/foundation/clock.h"

namespace webrtc::voe {
namespace {

constexpr uint8_t kSenderReport = 200;
constexpr uint8_t kReceiverReport = 201;
constexpr uint8_t kSourceDescription = 202;
constexpr int64_t kReportIntervalMs = 5000;

void WriteCommonHeader(uint8_t* out, uint8_t count, uint8_t type, size_t total_size) {
  out[0] = static_cast<uint8_t>(0x80 | count);
  out[1] = type;
  // RTCP counts length in 32-bit words less one: a 52-byte report gives 12. The size must
  // therefore be a multiple of 4.
  WriteU16(out + 2, static_cast<uint16_t>(total_size / 4 - 1));
}

size_t WriteReportBlock(uint8_t* out, uint32_t ssrc, const ReportBlockFigures& f, uint32_t lsr, uint32_t dlsr) {
  WriteU32(out, ssrc);
  out[4] = f.fraction_lost;
  out[5] = static_cast<uint8_t>(f.cumulative_lost >> 16);
  out[6] = static_cast<uint8_t>(f.cumulative_lost >> 8);
  out[7] = static_cast<uint8_t>(f.cumulative_lost);
  WriteU32(out + 8, f.extended_max);
  WriteU32(out + 12, f.jitter);
  WriteU32(out + 16, lsr);
  WriteU32(out + 20, dlsr);
  return 24;
}

size_t WriteSdes(uint8_t* out, uint32_t ssrc, const std::string& cname_text) {
  const size_t cname = cname_text.size();
  size_t size = 4 + 4 + 2 + cname + 1;  // header, ssrc, item type and length, text, end item
  // Rounds up to whole words: a 16-character name needs 27 bytes and takes 28. The zero fill
  // supplies both the end item and the padding.
  size = (size + 3) & ~size_t{3};
  memset(out, 0, size);
  WriteCommonHeader(out, 1, kSourceDescription, size);
  WriteU32(out + 4, ssrc);
  out[8] = 1;  // CNAME
  out[9] = static_cast<uint8_t>(cname);
  memcpy(out + 10, cname_text.data(), cname);
  return size;
}

// Keeps the middle 32 bits of an NTP time, that is seconds in 16.16 fixed point, the form used for
// round-trip sums.
uint32_t Compact(uint64_t ntp) { return static_cast<uint32_t>(ntp >> 16); }

}  // namespace

// RFC 7022: a random name per session, so that calls cannot be linked by it.
RtcpSession::RtcpSession() {
  std::random_device random;
  char text[17];
  snprintf(text, sizeof text, "%08x%08x", random(), random());
  cname_ = text;
}

uint64_t NtpTime(int64_t now_ms) {
  // The offset to wall time is taken once, on first use. Later times then follow the running clock
  // and do not jump when the wall clock is set.
  static const int64_t offset_ms = (platform::clock_wall_seconds() + 2208988800LL) * 1000 - platform::clock_now_ms();
  const int64_t ms = now_ms + offset_ms;
  const uint64_t seconds = static_cast<uint64_t>(ms / 1000);
  // Milliseconds become a 32-bit binary fraction: 500 gives 0x80000000.
  const uint64_t fraction = (static_cast<uint64_t>(ms % 1000) << 32) / 1000;
  return seconds << 32 | fraction;
}

size_t RtcpSession::BuildReport(const SenderFigures& sender, bool as_sender, const ReportBlockFigures* block,
                                uint32_t remote_ssrc, int64_t now_ms, uint8_t* out, size_t room) {
  // Reserves for the largest case, a sender report with one block and the source description, so
  // the writers below need no checks of their own.
  if (room < 28 + 24 + 40) return 0;
  std::lock_guard lock(mutex_);
  size_t size = 0;
  const uint8_t count = block ? 1 : 0;
  if (as_sender) {
    const uint64_t ntp = NtpTime(now_ms);
    WriteU32(out + 4, sender.ssrc);
    WriteU32(out + 8, static_cast<uint32_t>(ntp >> 32));
    WriteU32(out + 12, static_cast<uint32_t>(ntp));
    WriteU32(out + 16, sender.rtp_timestamp_now);
    WriteU32(out + 20, sender.packets);
    WriteU32(out + 24, sender.octets);
    size = 28;
  } else {
    WriteU32(out + 4, sender.ssrc);
    size = 8;
  }
  if (block) {
    uint32_t lsr = 0, dlsr = 0;
    if (have_sr_) {
      lsr = last_sr_compact_;
      // The delay is in units of 1/65536 second: 1500 ms gives 98304. Both fields stay zero until
      // a sender report has arrived.
      dlsr = static_cast<uint32_t>((now_ms - last_sr_arrival_ms_) * 65536 / 1000);
    }
    size += WriteReportBlock(out + size, remote_ssrc, *block, lsr, dlsr);
  }
  // The header waits until here because its length includes the block. The source description
  // follows as a packet of its own.
  WriteCommonHeader(out, count, as_sender ? kSenderReport : kReceiverReport, size);
  size += WriteSdes(out + size, sender.ssrc, cname_);
  return size;
}

bool RtcpSession::OnPacket(const uint8_t* data, size_t size, uint32_t our_ssrc, int64_t now_ms) {
  // Check the whole compound first, so a malformed one changes nothing.
  if (!data || size < 8 || (data[1] != kSenderReport && data[1] != kReceiverReport)) return false;
  for (size_t offset = 0; offset < size;) {
    if (size - offset < 4 || (data[offset] >> 6) != 2) return false;
    const size_t length = (static_cast<size_t>(ReadU16(data + offset + 2)) + 1) * 4;
    if (length > size - offset) return false;
    const uint8_t type = data[offset + 1];
    const size_t blocks = data[offset] & 0x1f;
    if (type == kSenderReport && length < 28 + 24 * blocks) return false;
    if (type == kReceiverReport && length < 8 + 24 * blocks) return false;
    offset += length;
  }
  std::lock_guard lock(mutex_);
  // This pass relies on the lengths and block counts checked above. Other packet types are stepped
  // over.
  for (size_t offset = 0; offset < size;) {
    const uint8_t* p = data + offset;
    const size_t length = (static_cast<size_t>(ReadU16(p + 2)) + 1) * 4;
    const size_t blocks = p[0] & 0x1f;
    if (p[1] == kSenderReport) {
      last_sr_compact_ = static_cast<uint32_t>(ReadU32(p + 8) << 16 | ReadU32(p + 12) >> 16);
      last_sr_arrival_ms_ = now_ms;
      have_sr_ = true;
      for (size_t i = 0; i < blocks; ++i) OnReportBlock(p + 28 + 24 * i, our_ssrc, now_ms);
    } else if (p[1] == kReceiverReport) {
      for (size_t i = 0; i < blocks; ++i) OnReportBlock(p + 8 + 24 * i, our_ssrc, now_ms);
    }
    offset += length;
  }
  return true;
}

void RtcpSession::OnReportBlock(const uint8_t* block, uint32_t our_ssrc, int64_t now_ms) {
  if (ReadU32(block) != our_ssrc) return;
  const uint32_t lsr = ReadU32(block + 16);
  const uint32_t dlsr = ReadU32(block + 20);
  if (lsr == 0) return;
  // Arrival minus sending time minus the remote's holding time, modulo 2^32. A slightly negative
  // result wraps to a huge value and is rejected below, while 16384 gives 250 ms.
  const uint32_t rtt = Compact(NtpTime(now_ms)) - lsr - dlsr;
  if (rtt > (60u << 16)) return;  // negative or absurd: clocks or a stale report
  rtt_ms_ = static_cast<int>((static_cast<uint64_t>(rtt) * 1000) >> 16);
}

int RtcpSession::rtt_ms() const {
  std::lock_guard lock(mutex_);
  return rtt_ms_;
}

int64_t RtcpSession::next_report_ms() const {
  std::lock_guard lock(mutex_);
  return next_report_ms_;
}

bool RtcpSession::ReportDue(int64_t now_ms) {
  std::lock_guard lock(mutex_);
  static thread_local std::minstd_rand random(std::random_device{}());
  // A negative time means nothing is scheduled yet. The first call only sets the first report for
  // one second later.
  if (next_report_ms_ < 0) {
    next_report_ms_ = now_ms + kReportIntervalMs / 5;
    return false;
  }
  // Once due, the call also fixes the next time, 2500 to 7499 ms ahead, so true is returned once
  // per interval and the caller should send then.
  if (now_ms < next_report_ms_) return false;
  // RFC 3550 6.3.1: the interval is spread over 0.5 to 1.5 times its nominal value.
  next_report_ms_ = now_ms + kReportIntervalMs / 2 + static_cast<int64_t>(random() % kReportIntervalMs);
  return true;
}

}  // namespace webrtc::voe
