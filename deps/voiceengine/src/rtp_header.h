#pragma once
// RTP fixed header (RFC 3550 section 5.1): writing ours and checking theirs.
#include <cstddef>
#include <cstdint>

namespace webrtc::voe {

constexpr size_t kRtpHeaderSize = 12;
constexpr size_t kMaxPacketSize = 1500;

struct RtpHeader {
  uint8_t payload_type = 0;
  bool marker = false;
  uint16_t sequence = 0;
  uint32_t timestamp = 0;
  uint32_t ssrc = 0;
  const uint8_t* payload = nullptr;
  size_t payload_size = 0;
};

// False for anything that is not a well-formed version 2 packet: too short, CSRCs, extension
// or padding past the end.
bool ParseRtpHeader(const uint8_t* data, size_t size, RtpHeader& header);

// Writes the 12-byte header (no CSRC, no extension) and returns its size.
size_t WriteRtpHeader(uint8_t* out, uint8_t payload_type, bool marker, uint16_t sequence, uint32_t timestamp,
                      uint32_t ssrc);

inline uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}
inline void WriteU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void WriteU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

}  // namespace webrtc::voe
