/*
 * Splits a RED payload into its blocks and builds one from a primary block and an optional older
 * one. All headers come before all data, so the parser first collects types and lengths and then
 * assigns the data pointers in a second pass. These point into the caller's payload and are valid
 * only as long as it is. After a false return the list may hold incomplete blocks and must not be
 * used.
 */
#include "deps/voiceengine/src/red_payload.h"

#include <cstring>

namespace webrtc::voe {

bool ParseRedPayload(const uint8_t* payload, size_t size, std::vector<RedBlock>& blocks) {
  blocks.clear();
  size_t offset = 0;
  size_t data_total = 0;
  while (true) {
    if (offset >= size) return false;
    const uint8_t first = payload[offset];
    // A clear top bit marks the last header, a single byte with neither offset nor length.
    if ((first & 0x80) == 0) {
      blocks.push_back({static_cast<uint8_t>(first & 0x7f), 0, nullptr, 0});
      ++offset;
      break;
    }
    if (offset + 4 > size) return false;
    const uint32_t word = static_cast<uint32_t>(payload[offset + 1]) << 16 |
                          static_cast<uint32_t>(payload[offset + 2]) << 8 | payload[offset + 3];
    const size_t length = word & 0x3ff;
    blocks.push_back({static_cast<uint8_t>(first & 0x7f), word >> 10, nullptr, length});
    data_total += length;
    offset += 4;
  }
  if (offset + data_total > size) return false;
  for (auto& block : blocks) {
    block.data = payload + offset;
    // The primary block takes all bytes that remain.
    if (block.timestamp_offset == 0 && &block == &blocks.back()) block.size = size - offset;
    offset += block.size;
  }
  return true;
}

size_t WriteRedPayload(uint8_t payload_type, const std::vector<uint8_t>* redundant, uint32_t redundant_offset,
                       const uint8_t* primary, size_t primary_size, uint8_t* out, size_t room) {
  // The header has 10 bits for the length and 14 for the offset. A redundant block that exceeds
  // either is left out, and the primary is still written.
  const bool with_redundant = redundant && !redundant->empty() && redundant->size() < 1024 && redundant_offset < (1u << 14);
  const size_t total = (with_redundant ? 5 + redundant->size() : 1) + primary_size;
  if (total > room) return 0;
  size_t offset = 0;
  if (with_redundant) {
    // Offset 960 and length 80 pack to 0F 00 50.
    const uint32_t word = redundant_offset << 10 | static_cast<uint32_t>(redundant->size());
    out[offset++] = static_cast<uint8_t>(0x80 | payload_type);
    out[offset++] = static_cast<uint8_t>(word >> 16);
    out[offset++] = static_cast<uint8_t>(word >> 8);
    out[offset++] = static_cast<uint8_t>(word);
  }
  out[offset++] = payload_type & 0x7f;
  if (with_redundant) {
    memcpy(out + offset, redundant->data(), redundant->size());
    offset += redundant->size();
  }
  memcpy(out + offset, primary, primary_size);
  return offset + primary_size;
}

}  // namespace webrtc::voe
