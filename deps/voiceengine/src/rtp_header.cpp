/*
 * Turns the fixed 12 bytes of an RTP packet into fields and back; parsing steps over CSRCs and the
 * extension from the front and padding from the back to find the payload in between.
 */
#include "deps/voiceengine/src/rtp_header.h"

namespace webrtc::voe {

bool ParseRtpHeader(const uint8_t* data, size_t size, RtpHeader& header) {
  if (!data || size < kRtpHeaderSize || (data[0] >> 6) != 2) return false;
  const size_t csrc_count = data[0] & 0x0f;
  size_t offset = kRtpHeaderSize + 4 * csrc_count;
  if (offset > size) return false;
  if (data[0] & 0x10) {
    if (offset + 4 > size) return false;
    // The extension's length counts 32-bit words after its own 4 bytes: a length of 2 skips 12.
    offset += 4 + 4 * static_cast<size_t>(ReadU16(data + offset + 2));
    if (offset > size) return false;
  }
  size_t end = size;
  if (data[0] & 0x20) {
    // The last byte counts the padding, itself included, so 0 is malformed.
    const size_t padding = data[size - 1];
    if (padding == 0 || offset + padding > size) return false;
    end -= padding;
  }
  // Nothing is written to header until the checks have passed.
  header.marker = (data[1] & 0x80) != 0;
  header.payload_type = data[1] & 0x7f;
  header.sequence = ReadU16(data + 2);
  header.timestamp = ReadU32(data + 4);
  header.ssrc = ReadU32(data + 8);
  header.payload = data + offset;
  header.payload_size = end - offset;
  return true;
}

size_t WriteRtpHeader(uint8_t* out, uint8_t payload_type, bool marker, uint16_t sequence, uint32_t timestamp,
                      uint32_t ssrc) {
  out[0] = 0x80;
  out[1] = static_cast<uint8_t>((marker ? 0x80 : 0) | (payload_type & 0x7f));
  WriteU16(out + 2, sequence);
  WriteU32(out + 4, timestamp);
  WriteU32(out + 8, ssrc);
  return kRtpHeaderSize;
}

}  // namespace webrtc::voe
