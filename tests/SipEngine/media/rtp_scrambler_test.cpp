// The RTP/RTCP payload scrambler: the account-mode frame byte for byte, key mode, the bounds of
// received frames and the RTCP first byte restored on receipt.
#include "SipEngine/media/rtp_scrambler.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SipEngine/media/MyEncryption.h"
#include "SipEngine/scrambling/scrambling_settings.h"

namespace {

using Bytes = std::vector<uint8_t>;
using media::ScrambleParams;
using scrambling::ScrambleMode;

ScrambleParams account(uint8_t mask) {
  ScrambleParams params;
  params.mode = ScrambleMode::account;
  params.xor_byte = mask;
  return params;
}

// The params point into the string's own buffer, so the string must outlive them. A temporary made
// from a literal lasts to the end of the full expression, which covers the call it is passed to.
ScrambleParams key_mode(const std::string& key) {
  ScrambleParams params;
  params.mode = ScrambleMode::key;
  params.key = reinterpret_cast<const uint8_t*>(key.data());
  params.key_length = key.size();
  return params;
}

// Gives the function under test an output buffer with room to spare and cuts it to the returned
// length. A return of 0 therefore becomes an empty vector, which is how the tests below see a
// dropped packet.
Bytes run(int (*function)(const ScrambleParams&, const uint8_t*, int, uint8_t*), const ScrambleParams& params,
          const Bytes& in) {
  Bytes out(in.size() + 2 + 300);
  const int length = function(params, in.data(), static_cast<int>(in.size()), out.data());
  out.resize(static_cast<size_t>(length));
  return out;
}

Bytes scramble(const ScrambleParams& params, const Bytes& in) { return run(media::scramble_packet, params, in); }
Bytes unscramble(const ScrambleParams& params, const Bytes& in) { return run(media::unscramble_rtp, params, in); }
Bytes unscramble_rtcp(const ScrambleParams& params, const Bytes& in) {
  return run(media::unscramble_rtcp, params, in);
}

// A bare RTP header without payload: version 2, payload type 0, sequence number 1, timestamp 160,
// SSRC 0x12345678.
const Bytes kRtp = {0x80, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xA0, 0x12, 0x34, 0x56, 0x78};

TEST(RtpScrambler, AccountModeFrameOfTheTwelveByteExample) {
  const Bytes wire = scramble(account(0x61), kRtp);
  ASSERT_EQ(wire.size(), 14u);
  // A zero marker, the length 12, then packet bytes 1 to 11 XORed with 0x61: 0x01 becomes 0x60 and
  // 0xA0 becomes 0xC1. The packet's first byte is not carried. The 14th byte is filler, so it is
  // left out of the comparison.
  const Bytes expected_head = {0x00, 0x0C, 0x61, 0x61, 0x60, 0x61, 0x61, 0x61, 0xC1, 0x73, 0x55, 0x37, 0x19};
  EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 13), expected_head);
  EXPECT_EQ(unscramble(account(0x61), wire), kRtp);
}

TEST(RtpScrambler, AccountModeReceivesUnscrambledPacketsWithVersionByteRestored) {
  EXPECT_EQ(unscramble(account(0x61), kRtp), kRtp);
  Bytes with_extension = kRtp;
  // 0x90 is version 2 with the extension bit. The result starts with 0x80, so that bit does not
  // survive account mode even when the packet came unscrambled.
  with_extension[0] = 0x90;
  EXPECT_EQ(unscramble(account(0x61), with_extension), kRtp);
}

TEST(RtpScrambler, KeyModeIsRc4OverTheWholePacketAndRoundTrips) {
  // The published RC4 vector: key "Key", plaintext "Plaintext".
  const std::string text = "Plaintext";
  // RC4 XORs the data with a key stream, so the output is as long as the input and carries neither
  // marker nor length byte.
  const Bytes wire = scramble(key_mode("Key"), Bytes(text.begin(), text.end()));
  EXPECT_EQ(wire, (Bytes{0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3}));
  const Bytes rtp_wire = scramble(key_mode("secret"), kRtp);
  EXPECT_EQ(rtp_wire.size(), kRtp.size());
  EXPECT_NE(rtp_wire, kRtp);
  EXPECT_EQ(unscramble(key_mode("secret"), rtp_wire), kRtp);
}

TEST(RtpScrambler, KeyModeWithoutAKeySendsAndAcceptsNothing) {
  EXPECT_TRUE(scramble(key_mode(""), kRtp).empty());
  EXPECT_TRUE(unscramble(key_mode(""), kRtp).empty());
}

TEST(RtpScrambler, PlainCopiesAndEmptyPacketsAreDropped) {
  // Default params select plain mode, where the packet passes unchanged both ways.
  EXPECT_EQ(scramble(ScrambleParams{}, kRtp), kRtp);
  EXPECT_EQ(unscramble(ScrambleParams{}, kRtp), kRtp);
  EXPECT_TRUE(scramble(account(1), Bytes{}).empty());
  EXPECT_TRUE(unscramble(account(1), Bytes{}).empty());
}

// A length byte cannot say more than 255: such a packet is not sent rather than cut by the peer.
TEST(RtpScrambler, AccountModeSendsNoPacketLongerThanItsLengthByte) {
  // 255 is the largest length one byte can hold: 2 leading bytes, 254 scrambled ones and the
  // filler make 257. One byte more would wrap the length to 0, and the packet is dropped.
  Bytes longest(255, 0x11);
  longest[0] = 0x80;
  EXPECT_EQ(scramble(account(0x61), longest).size(), 257u);
  Bytes too_long(256, 0x11);
  too_long[0] = 0x80;
  EXPECT_TRUE(scramble(account(0x61), too_long).empty());
}

// One frame as received and the size of the packet it must give.
struct FrameCase {
  const char* name;
  Bytes wire;
  size_t expected;  // 0: dropped
};

TEST(RtpScrambler, ReceivedFramesAreBoundedByTheBytesReceived) {
  const Bytes ok = scramble(account(0x61), kRtp);
  Bytes claims_more = ok;
  claims_more[1] = 40;  // says 40 bytes, carries 12
  // Leaves 13 bytes: marker, length and the 11 scrambled bytes. With the first byte restored this
  // is still the full 12-byte packet.
  Bytes without_filler(ok.begin(), ok.end() - 1);
  // The short rows end before the data their header announces, or announce a packet of one byte,
  // which would be nothing but the restored first byte. They give 0 and not a partial packet.
  const FrameCase cases[] = {
      {"whole frame", ok, 12},
      {"frame without its filler byte", without_filler, 12},
      {"length byte past the received bytes", claims_more, 0},
      {"marker only", {0x00}, 0},
      {"marker and length only", {0x00, 0x0C}, 0},
      {"length one", {0x00, 0x01, 0x55}, 0},
  };
  for (const FrameCase& c : cases) EXPECT_EQ(unscramble(account(0x61), c.wire).size(), c.expected) << c.name;
}

// A sender that put only the low 8 bits of a longer packet's length in front: taken whole.
TEST(RtpScrambler, LongFrameWhoseLengthByteMatchesItsLowBitsIsTakenWhole) {
  Bytes packet(300, 0x22);
  packet[0] = 0x80;
  // 300 & 0xFF is 44. The finished frame has 2 + 299 + 1 = 302 bytes, so the real length can be
  // told from the bytes received, and its low 8 bits agree with the 44.
  Bytes wire = {0x00, static_cast<uint8_t>(300 & 0xFF)};
  for (size_t i = 1; i < packet.size(); ++i) wire.push_back(packet[i] ^ 0x61);
  wire.push_back(0x61);
  EXPECT_EQ(unscramble(account(0x61), wire), packet);
}

// A receiver report is 8 bytes plus 24 for each report block. The length field counts 32-bit words
// less one: one block makes 32 bytes, so it holds 7.
Bytes receiver_report(int blocks) {
  const int words = (8 + 24 * blocks) / 4 - 1;
  Bytes packet(static_cast<size_t>(8 + 24 * blocks), 0x33);
  packet[0] = static_cast<uint8_t>(0x80 | blocks);
  packet[1] = 201;
  packet[2] = 0;
  packet[3] = static_cast<uint8_t>(words);
  return packet;
}

// A sender report has 28 bytes before its blocks, so one block makes 52 bytes and a length field
// of 12. The 12-byte SDES packet behind it is not counted in that field, so a block count taken
// from the size of the whole datagram would come out wrong.
Bytes sender_report_with_sdes(int blocks) {
  const int size = 28 + 24 * blocks;
  Bytes packet(static_cast<size_t>(size), 0x44);
  packet[0] = static_cast<uint8_t>(0x80 | blocks);
  packet[1] = 200;
  packet[2] = 0;
  packet[3] = static_cast<uint8_t>(size / 4 - 1);
  const Bytes sdes = {0x81, 202, 0x00, 0x02, 1, 2, 3, 4, 0, 0, 0, 0};
  packet.insert(packet.end(), sdes.begin(), sdes.end());
  return packet;
}

// The wire format drops the first byte, which in RTCP also holds the block count. It is worked out
// again: a sender report with length field 12 has 52 bytes, less 28 leaves 24, one block, so the
// byte is 0x81.
TEST(RtpScrambler, RtcpReportCountComesBackFromTypeAndLength) {
  for (const Bytes& report : {sender_report_with_sdes(0), sender_report_with_sdes(1), receiver_report(0),
                              receiver_report(1), receiver_report(2)}) {
    const Bytes wire = scramble(account(0x5A), report);
    ASSERT_EQ(wire.size(), report.size() + 2);
    EXPECT_EQ(unscramble_rtcp(account(0x5A), wire), report) << int(report[0]);
    // The unscrambled path restores the same byte from the packet itself.
    Bytes plain = report;
    // Version 2 with a count of 31, which fits none of these reports, so it has to be replaced and
    // not passed through.
    plain[0] = 0x9F;
    EXPECT_EQ(unscramble_rtcp(account(0x5A), plain), report);
  }
}

TEST(RtpScrambler, RtcpFirstByteOfOtherTypesIsTheVersionAlone) {
  EXPECT_EQ(media::rtcp_first_byte(Bytes{0, 202, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}.data(), 12), 0x80);
  // Two bytes end before the length field, so there is nothing to derive a count from.
  EXPECT_EQ(media::rtcp_first_byte(Bytes{0, 200}.data(), 2), 0x80);
  EXPECT_EQ(media::rtcp_first_byte(Bytes{0, 200, 0, 0}.data(), 4), 0x80);  // shorter than a sender report
}

// Works on a copy of the input, so the shared packet constant cannot be written to, and trims the
// output to the length reported back.
void encrypt(MyEncryption& encryption, const Bytes& in, Bytes& out) {
  Bytes input = in;
  out.assign(2048, 0);
  int length = 0;
  encryption.encrypt(0, input.data(), out.data(), static_cast<int>(input.size()), &length);
  out.resize(static_cast<size_t>(length));
}

// The mode lies in settings of the process, not in the object: the same MyEncryption changes its
// output from one packet to the next as the settings change.
TEST(MyEncryption, ModeOfEachPacketFromTheProcessSettings) {
  MyEncryption encryption;
  Bytes out;
  set_account_encryption(0);
  set_rtp_key_encryption(0);
  encrypt(encryption, kRtp, out);
  EXPECT_EQ(out, kRtp);

  ASSERT_EQ(set_encryption_key("secret", 6), 0);
  set_rtp_key_encryption(1);
  encrypt(encryption, kRtp, out);
  EXPECT_EQ(out, scramble(key_mode("secret"), kRtp));

  set_account_encryption(1);  // account mode wins over key mode
  set_rtp_xor_byte('c');
  encrypt(encryption, kRtp, out);
  EXPECT_EQ(out, scramble(account('c'), kRtp));

  Bytes wire = out, back(2048);
  int length = 0;
  // The 14-byte frame goes through the RTCP direction and gives 12 bytes again. Only the length is
  // compared.
  encryption.decrypt_rtcp(0, wire.data(), back.data(), static_cast<int>(wire.size()), &length);
  EXPECT_EQ(length, 12);
  // The settings outlive this test, so both modes are switched off for whatever runs next in the
  // process.
  set_account_encryption(0);
  set_rtp_key_encryption(0);
}

}  // namespace
