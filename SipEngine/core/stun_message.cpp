/*
 * Encodes STUN binding requests and decodes their success answers, working on byte buffers with no
 * network access. A message is a 20-byte header, made of type, body length and a 16-byte
 * transaction id, followed by attributes padded to four bytes. Numbers are stored high byte first,
 * so they go through the small put and get helpers. The id written into a request comes back in
 * the answer, which lets the caller match the two.
 */
#include "SipEngine/core/stun_message.h"

#include <cstring>

#include <sys/random.h>

namespace {

constexpr uint16_t BINDING_REQUEST = 0x0001;
constexpr uint16_t BINDING_SUCCESS = 0x0101;
constexpr uint16_t ATTR_MAPPED_ADDRESS = 0x0001;
constexpr uint16_t ATTR_CHANGE_REQUEST = 0x0003;
constexpr uint16_t ATTR_XOR_MAPPED_ADDRESS = 0x8020;
constexpr uint16_t ATTR_XOR_MAPPED_ADDRESS_DRAFT = 0x0020;  // pre-RFC 5389 servers
constexpr uint8_t FAMILY_IPV4 = 0x01;
// The change-IP bit 0x04 and the change-port bit 0x02 together.
constexpr uint32_t CHANGE_IP_AND_PORT = 0x06;
// Two bytes of type, two of length and sixteen of transaction id.
constexpr size_t HEADER_SIZE = 20;

// Writes the high byte first whatever the host's order: 0x0101 becomes 01 01 and 0x0003 becomes 00
// 03.
void put16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value >> 8);
  at[1] = static_cast<uint8_t>(value);
}

void put32(uint8_t* at, uint32_t value) {
  put16(at, static_cast<uint16_t>(value >> 16));
  put16(at + 2, static_cast<uint16_t>(value));
}

uint16_t get16(const uint8_t* at) { return static_cast<uint16_t>((at[0] << 8) | at[1]); }

uint32_t get32(const uint8_t* at) { return (static_cast<uint32_t>(get16(at)) << 16) | get16(at + 2); }

// An IPv4 address attribute; the XOR form is masked with the first 32 bits of the transaction id,
// which is the magic cookie for RFC 5389 servers.
bool read_address(const uint8_t* value, uint16_t length, bool xored, const StunTransactionId& id,
                  StunBindingAnswer* answer) {
  // The value is one unused byte, the family, two bytes of port and four of address, eight in all.
  // A shorter value or another family leaves the answer as it was.
  if (length < 8 || value[1] != FAMILY_IPV4) return false;
  uint16_t port = get16(value + 2);
  uint32_t address = get32(value + 4);
  if (xored) {
    // The port is masked with the upper half only. With a mask of 0x2112A442, a port sent as
    // 0x32D6 becomes 0x13C4, which is 5060.
    const uint32_t mask = get32(id.bytes);
    port = static_cast<uint16_t>(port ^ (mask >> 16));
    address ^= mask;
  }
  answer->has_mapped_address = true;
  answer->mapped_port = port;
  answer->mapped_ipv4 = address;
  return true;
}

}  // namespace

int stun_random_transaction_id(StunTransactionId* id) {
  size_t filled = 0;
  // getrandom may give fewer bytes than asked, so the loop goes on behind those it has. After -1
  // the id may be partly filled and must not be used.
  while (filled < sizeof(id->bytes)) {
    const ssize_t got = getrandom(id->bytes + filled, sizeof(id->bytes) - filled, 0);
    if (got <= 0) return -1;
    filled += static_cast<size_t>(got);
  }
  return 0;
}

bool stun_transaction_id_equal(const StunTransactionId& a, const StunTransactionId& b) {
  return std::memcmp(a.bytes, b.bytes, sizeof(a.bytes)) == 0;
}

int stun_encode_binding_request(const StunTransactionId& id, bool change_address, uint8_t* buffer,
                                size_t size) {
  // The change request takes four bytes of attribute header and four of value, so the message has
  // 28 bytes with it and 20 without.
  const size_t body = change_address ? 8 : 0;
  if (size < HEADER_SIZE + body) return -1;
  put16(buffer, BINDING_REQUEST);
  // The length field counts the body only, not the header.
  put16(buffer + 2, static_cast<uint16_t>(body));
  std::memcpy(buffer + 4, id.bytes, sizeof(id.bytes));
  if (change_address) {
    put16(buffer + HEADER_SIZE, ATTR_CHANGE_REQUEST);
    put16(buffer + HEADER_SIZE + 2, 4);
    put32(buffer + HEADER_SIZE + 4, CHANGE_IP_AND_PORT);
  }
  return static_cast<int>(HEADER_SIZE + body);
}

// Returning 0 means well formed, not that an address was found: the caller has to test
// has_mapped_address. After -1 the answer may be untouched or partly filled.
int stun_parse_binding_answer(const uint8_t* data, size_t size, StunBindingAnswer* answer) {
  if (size < HEADER_SIZE || get16(data) != BINDING_SUCCESS) return -1;
  const size_t length = get16(data + 2);
  // The stated length must fit in what was received, which bounds each read below. Bytes beyond it
  // are ignored.
  if (HEADER_SIZE + length > size || length % 4 != 0) return -1;
  std::memset(answer, 0, sizeof(*answer));
  std::memcpy(answer->id.bytes, data + 4, sizeof(answer->id.bytes));

  bool have_plain = false;
  // A copy that already carries the id, so it can replace the whole answer at the end.
  StunBindingAnswer xored = *answer;
  for (size_t at = HEADER_SIZE; at + 4 <= HEADER_SIZE + length;) {
    const uint16_t type = get16(data + at);
    const uint16_t attr_length = get16(data + at + 2);
    // Rounds up to a multiple of four: a length of 5 takes 8 bytes, one of 8 stays 8. The padded
    // size must still lie within the body before the value is read.
    const size_t padded = (attr_length + 3u) & ~3u;
    if (at + 4 + padded > HEADER_SIZE + length) return -1;
    const uint8_t* value = data + at + 4;
    if (type == ATTR_MAPPED_ADDRESS)
      have_plain = read_address(value, attr_length, false, answer->id, answer) || have_plain;
    else if (type == ATTR_XOR_MAPPED_ADDRESS || type == ATTR_XOR_MAPPED_ADDRESS_DRAFT)
      read_address(value, attr_length, true, answer->id, &xored);
    // Moves on by at least the four header bytes, so even an empty attribute cannot stall the
    // loop.
    at += 4 + padded;
  }
  // The mapped address wins; the XOR-mapped one serves when it is the only one.
  if (!have_plain && xored.has_mapped_address) *answer = xored;
  return 0;
}
