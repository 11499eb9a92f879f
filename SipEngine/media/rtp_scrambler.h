#pragma once
// The service's RTP and RTCP payload scrambling, as pure functions over one packet.
//
// Account mode: the packet's first byte is left out, a 0x00 marker and the length byte L go in
// front, bytes 1 to L-1 are XOR-masked, one filler byte closes it (L + 2 bytes). Key mode: the
// whole packet through RC4 keyed with the key text, length unchanged.
#include <cstddef>
#include <cstdint>

#include "SipEngine/scrambling/scrambling_settings.h"

namespace media {

struct ScrambleParams {
  scrambling::ScrambleMode mode = scrambling::ScrambleMode::plain;
  uint8_t xor_byte = 0;          // account mode
  const uint8_t* key = nullptr;  // key mode
  size_t key_length = 0;
};

// Account-mode packets carry their length in one byte: longer ones cannot be sent.
constexpr int kMaxAccountModePacket = 255;

// Each returns the output length, or 0 when the packet must be dropped. `out` has room for
// length + 2 bytes.
int scramble_packet(const ScrambleParams& params, const uint8_t* in, int length, uint8_t* out);
int unscramble_rtp(const ScrambleParams& params, const uint8_t* in, int length, uint8_t* out);
int unscramble_rtcp(const ScrambleParams& params, const uint8_t* in, int length, uint8_t* out);

// The first byte of an RTCP packet whose first byte was lost: version 2, no padding, and the
// report count of an SR or RR worked out from its type and length (0 for other types).
uint8_t rtcp_first_byte(const uint8_t* packet, int length);

}  // namespace media
