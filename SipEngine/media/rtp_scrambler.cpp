#include "SipEngine/media/rtp_scrambler.h"

#include <algorithm>
#include <cstring>

#include "SipEngine/scrambling/rc4_cipher.h"

namespace media {
namespace {

constexpr uint8_t kRtpVersionByte = 0x80;
constexpr uint8_t kAccountMarker = 0x00;
constexpr uint8_t kFiller = 0x00;
constexpr int kAccountHeader = 2;

constexpr uint8_t kSenderReport = 200;
constexpr uint8_t kReceiverReport = 201;
constexpr int kSenderReportBase = 28;    // header, SSRC and sender info
constexpr int kReceiverReportBase = 8;   // header and SSRC
constexpr int kReportBlock = 24;
constexpr int kMaxReportCount = 31;

int scramble_account(uint8_t mask, const uint8_t* in, int length, uint8_t* out) {
  if (length < 1 || length > kMaxAccountModePacket) return 0;
  out[0] = kAccountMarker;
  out[1] = static_cast<uint8_t>(length);
  for (int i = 1; i < length; ++i) out[i + 1] = in[i] ^ mask;
  out[length + 1] = kFiller ^ mask;
  return length + kAccountHeader;
}

int apply_key(const ScrambleParams& params, const uint8_t* in, int length, uint8_t* out) {
  if (length < 1) return 0;
  std::memcpy(out, in, static_cast<size_t>(length));
  // An empty key sends and accepts nothing rather than a packet nobody can read.
  if (!scrambling::rc4_apply(params.key, params.key_length, out, static_cast<size_t>(length))) return 0;
  return length;
}

int copy_plain(const uint8_t* in, int length, uint8_t* out) {
  if (length < 1) return 0;
  std::memcpy(out, in, static_cast<size_t>(length));
  return length;
}

// Length of the packet inside an account-mode frame, bounded by the bytes received. A frame longer
// than its length byte can say (a sender that put in only the low 8 bits) is taken whole.
int account_frame_length(const uint8_t* in, int length) {
  if (length < kAccountHeader + 1) return 0;
  int packet = in[1];
  const int carried = length - kAccountHeader;
  if (carried > kMaxAccountModePacket && (carried & 0xFF) == packet) packet = carried;
  if (packet < 2 || packet > length - 1) return 0;
  return packet;
}

// Account mode without the restored first byte; the caller writes byte 0.
int unscramble_account(uint8_t mask, const uint8_t* in, int length, uint8_t* out) {
  if (length < 1) return 0;
  if (in[0] != kAccountMarker) {
    // An unscrambled packet: taken as it is, apart from the first byte.
    std::memcpy(out, in, static_cast<size_t>(length));
    return length;
  }
  const int packet = account_frame_length(in, length);
  for (int i = 1; i < packet; ++i) out[i] = in[i + 1] ^ mask;
  return packet;
}

int unscramble(const ScrambleParams& params, const uint8_t* in, int length, uint8_t* out, bool rtcp) {
  switch (params.mode) {
    case scrambling::ScrambleMode::account: {
      const int packet = unscramble_account(params.xor_byte, in, length, out);
      if (packet > 0) out[0] = rtcp ? rtcp_first_byte(out, packet) : kRtpVersionByte;
      return packet;
    }
    case scrambling::ScrambleMode::key: return apply_key(params, in, length, out);
    case scrambling::ScrambleMode::plain: break;
  }
  return copy_plain(in, length, out);
}

}  // namespace

int scramble_packet(const ScrambleParams& params, const uint8_t* in, int length, uint8_t* out) {
  switch (params.mode) {
    case scrambling::ScrambleMode::account: return scramble_account(params.xor_byte, in, length, out);
    case scrambling::ScrambleMode::key: return apply_key(params, in, length, out);
    case scrambling::ScrambleMode::plain: break;
  }
  return copy_plain(in, length, out);
}

int unscramble_rtp(const ScrambleParams& params, const uint8_t* in, int length, uint8_t* out) {
  return unscramble(params, in, length, out, false);
}

int unscramble_rtcp(const ScrambleParams& params, const uint8_t* in, int length, uint8_t* out) {
  return unscramble(params, in, length, out, true);
}

uint8_t rtcp_first_byte(const uint8_t* packet, int length) {
  if (length < 4) return kRtpVersionByte;
  const int bytes = ((packet[2] << 8 | packet[3]) + 1) * 4;
  int base = 0;
  if (packet[1] == kSenderReport) {
    base = kSenderReportBase;
  } else if (packet[1] == kReceiverReport) {
    base = kReceiverReportBase;
  } else {
    return kRtpVersionByte;
  }
  const int count = bytes >= base ? std::min((bytes - base) / kReportBlock, kMaxReportCount) : 0;
  return static_cast<uint8_t>(kRtpVersionByte | count);
}

}  // namespace media
