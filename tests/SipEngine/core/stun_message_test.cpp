/*
 * Tests the encoding of STUN binding requests and the parsing of binding answers on plain byte
 * buffers, without a socket. Requests are compared byte by byte with their expected layout.
 * Answers are built by answer_with, which writes well-formed messages, and the refusal test then
 * spoils copies of one, so that each failure has a single cause.
 */
#include "SipEngine/core/stun_message.h"

#include <cstring>

#include <gtest/gtest.h>

namespace {

// Fills the id with consecutive bytes from first, so a shifted or shortened copy would not compare
// equal.
StunTransactionId make_id(uint8_t first) {
  StunTransactionId id{};
  for (size_t i = 0; i < sizeof(id.bytes); ++i) id.bytes[i] = static_cast<uint8_t>(first + i);
  return id;
}

TEST(StunMessage, BindingRequestCarriesIdAndChangeRequest) {
  const StunTransactionId id = make_id(0x40);
  uint8_t buffer[STUN_MAX_MESSAGE_SIZE];
  ASSERT_EQ(stun_encode_binding_request(id, false, buffer, sizeof(buffer)), 20);
  EXPECT_EQ(buffer[0], 0x00);
  EXPECT_EQ(buffer[1], 0x01);
  EXPECT_EQ(std::memcmp(buffer + 4, id.bytes, 16), 0);

  // The change request adds one 8-byte attribute to the 20-byte header, giving 28. Its value 6
  // joins the flags for another address (4) and another port (2). With room for only 27 bytes the
  // encoder returns -1.
  ASSERT_EQ(stun_encode_binding_request(id, true, buffer, sizeof(buffer)), 28);
  const uint8_t change[] = {0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x00, 0x06};
  EXPECT_EQ(std::memcmp(buffer + 20, change, sizeof(change)), 0);
  EXPECT_EQ(stun_encode_binding_request(id, true, buffer, 27), -1);
}

TEST(StunMessage, RandomIdsDiffer) {
  StunTransactionId a, b;
  ASSERT_EQ(stun_random_transaction_id(&a), 0);
  ASSERT_EQ(stun_random_transaction_id(&b), 0);
  EXPECT_FALSE(stun_transaction_id_equal(a, b));
}

// Answer: header, then MAPPED-ADDRESS 192.0.2.7:4000 and/or XOR-MAPPED-ADDRESS 198.51.100.9:5000.
std::vector<uint8_t> answer_with(const StunTransactionId& id, bool plain, bool xored) {
  std::vector<uint8_t> out = {0x01, 0x01, 0x00, 0x00};
  out.insert(out.end(), id.bytes, id.bytes + 16);
  if (xored) {
    // The mask is the first four id bytes in network order, and the port uses its upper half. For
    // make_id(0x21) the mask is 0x21222324, so port 5000 (0x1388) is sent as 0x32AA and the
    // address 0xC6336409 as 0xE711472D.
    const uint32_t mask = (uint32_t(id.bytes[0]) << 24) | (id.bytes[1] << 16) | (id.bytes[2] << 8) | id.bytes[3];
    const uint16_t port = 5000 ^ (mask >> 16);
    const uint32_t address = 0xC6336409u ^ mask;
    out.insert(out.end(), {0x80, 0x20, 0x00, 0x08, 0x00, 0x01, uint8_t(port >> 8), uint8_t(port),
                           uint8_t(address >> 24), uint8_t(address >> 16), uint8_t(address >> 8), uint8_t(address)});
  }
  // The plain attribute goes after the XOR one, so with both present a parser that kept the first
  // address it met would fail the preference test.
  if (plain) out.insert(out.end(), {0x00, 0x01, 0x00, 0x08, 0x00, 0x01, 0x0f, 0xa0, 192, 0, 2, 7});
  // The header's length field counts the bytes after the 20-byte header: 12 for one attribute, 24
  // for two. Both fit in the low byte.
  out[3] = static_cast<uint8_t>(out.size() - 20);
  return out;
}

TEST(StunMessage, AnswerPrefersMappedAddressOverXorMapped) {
  const StunTransactionId id = make_id(0x21);
  struct Case { bool plain, xored; uint32_t ip; uint16_t port; } cases[] = {
      {true, false, 0xC0000207u, 4000}, {false, true, 0xC6336409u, 5000}, {true, true, 0xC0000207u, 4000}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> data = answer_with(id, c.plain, c.xored);
    StunBindingAnswer answer;
    ASSERT_EQ(stun_parse_binding_answer(data.data(), data.size(), &answer), 0);
    EXPECT_TRUE(stun_transaction_id_equal(answer.id, id));
    EXPECT_TRUE(answer.has_mapped_address);
    EXPECT_EQ(answer.mapped_ipv4, c.ip);
    EXPECT_EQ(answer.mapped_port, c.port);
  }
}

TEST(StunMessage, MalformedAnswersAreRefused) {
  const std::vector<uint8_t> good = answer_with(make_id(1), true, false);
  StunBindingAnswer answer;
  EXPECT_EQ(stun_parse_binding_answer(good.data(), 19, &answer), -1);          // short header
  // The header still announces a 12-byte body, but only 11 bytes of it are passed.
  EXPECT_EQ(stun_parse_binding_answer(good.data(), good.size() - 1, &answer), -1);  // cut body
  std::vector<uint8_t> request = good;
  request[1] = 0x01;
  request[0] = 0x00;
  EXPECT_EQ(stun_parse_binding_answer(request.data(), request.size(), &answer), -1);  // not an answer
  std::vector<uint8_t> overlong = good;
  // Byte 23 is the low byte of the first attribute's length, after the header and the two type
  // bytes. It now claims 64 bytes where 8 remain.
  overlong[23] = 0x40;  // attribute longer than the message
  EXPECT_EQ(stun_parse_binding_answer(overlong.data(), overlong.size(), &answer), -1);
}

}  // namespace
