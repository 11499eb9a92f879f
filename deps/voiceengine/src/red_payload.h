#pragma once
// Redundant audio payloads (RFC 2198).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace webrtc::voe {

struct RedBlock {
  uint8_t payload_type;
  uint32_t timestamp_offset;  // 0 for the primary block
  const uint8_t* data;
  size_t size;
};

// Blocks in payload order, the primary last; false for a malformed payload.
bool ParseRedPayload(const uint8_t* payload, size_t size, std::vector<RedBlock>& blocks);

// One redundant block (when redundant is non-null) and the primary; returns the size written
// or 0 when it does not fit.
size_t WriteRedPayload(uint8_t payload_type, const std::vector<uint8_t>* redundant, uint32_t redundant_offset,
                       const uint8_t* primary, size_t primary_size, uint8_t* out, size_t room);

}  // namespace webrtc::voe
