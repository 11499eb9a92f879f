#include "SipEngine/scrambling/sip_datagram_codec.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SipEngine/scrambling/rc4_cipher.h"

namespace {

using scrambling::ReceivedKind;
using scrambling::ScrambleContext;
using scrambling::ScrambleMode;

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// Frames with the process-wide settings, as the transport does.
class SipDatagramCodec : public ::testing::Test {
 protected:
  void SetUp() override {
    set_account_encryption(0);
    set_sip_key_encryption(0);
  }

  void use_account(const char* user, const char* password) {
    ASSERT_EQ(set_account_encryption_credentials(user, password), 0);
    set_account_encryption(1);
  }
  void use_key(const char* key) {
    ASSERT_EQ(set_encryption_key(key, static_cast<int>(std::string(key).size())), 0);
    set_sip_key_encryption(1);
  }

  Bytes encode(const std::string& text, size_t capacity = scrambling::kSendBufferSize) {
    ScrambleContext context;
    scrambling::scramble_context_load(context);
    Bytes out(capacity);
    const int length = scrambling::sip_datagram_encode(context, text.data(), text.size(), out.data(), out.size());
    if (length < 0) return {};
    out.resize(length);
    return out;
  }

  scrambling::ReceivedText decode(Bytes& datagram) {
    ScrambleContext context;
    scrambling::scramble_context_load(context);
    return scrambling::sip_datagram_decode(context, datagram.data(), datagram.size());
  }

  std::string decode_text(Bytes datagram) {
    const auto received = decode(datagram);
    if (received.kind != ReceivedKind::message) return "<not a message>";
    return {reinterpret_cast<const char*>(datagram.data() + received.offset), received.length};
  }
};

TEST_F(SipDatagramCodec, AccountFrameOfElevenByteUserAndFiveHundredByteText) {
  use_account("13800138000", "Secret");
  std::string text = "Attack at dawn";
  text.resize(500, 'x');
  const Bytes frame = encode(text);

  ASSERT_EQ(frame.size(), 521u);
  EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 10), (Bytes{0x4B, 0x53, 0, 0, 0, 0x01, 0x01, 0x02, 0x00, 0x0B}));
  EXPECT_EQ(std::string(frame.begin() + 10, frame.begin() + 21), "13800138000");
  // RC4 with "Secret" over "Attack at dawn" is a published vector.
  EXPECT_EQ(Bytes(frame.begin() + 21, frame.begin() + 35),
            (Bytes{0x45, 0xa0, 0x1f, 0x64, 0x5f, 0xc3, 0x5b, 0x38, 0x35, 0x52, 0x54, 0x4b, 0x9b, 0xf5}));
  Bytes body(frame.begin() + 21, frame.end());
  ASSERT_TRUE(scrambling::rc4_apply(bytes_of("Secret").data(), 6, body.data(), body.size()));
  EXPECT_EQ(std::string(body.begin(), body.end()), text);
}

TEST_F(SipDatagramCodec, AccountFrameDecodesWhateverItsPrefixSays) {
  use_account("13800138000", "Secret");
  Bytes frame = encode("REGISTER sip:x SIP/2.0\r\n\r\n");
  frame[6] = frame[7] = frame[8] = 0xEE;  // neither the length field nor byte 8 is examined
  frame[10] = 'Z';                        // nor the user name
  EXPECT_EQ(decode_text(frame), "REGISTER sip:x SIP/2.0\r\n\r\n");

  // A peer's frame with another, longer user name: the text starts after its own prefix.
  Bytes other = {0x4B, 0x53, 0, 0, 0, 1, 0, 0, 0, 3, 'a', 'b', 'c'};
  Bytes text = bytes_of("SIP/2.0 200 OK\r\n\r\n");
  ASSERT_TRUE(scrambling::rc4_apply(bytes_of("Secret").data(), 6, text.data(), text.size()));
  other.insert(other.end(), text.begin(), text.end());
  EXPECT_EQ(decode_text(other), "SIP/2.0 200 OK\r\n\r\n");
}

TEST_F(SipDatagramCodec, KeyModeFramesAreIdenticalForIdenticalTexts) {
  use_key("Key");
  const Bytes first = encode("Plaintext");
  EXPECT_EQ(first, (Bytes{0xbb, 0xf3, 0x16, 0xe8, 0xd9, 0x40, 0xaf, 0x0a, 0xd3}));
  EXPECT_EQ(encode("Plaintext"), first);
  EXPECT_EQ(decode_text(first), "Plaintext");
}

TEST_F(SipDatagramCodec, AccountModeWinsOverKeyMode) {
  use_key("Key");
  use_account("1001", "pw1001");
  const Bytes frame = encode("OPTIONS sip:x SIP/2.0\r\n\r\n");
  ASSERT_GE(frame.size(), 14u);
  EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 6), (Bytes{0x4B, 0x53, 0, 0, 0, 1}));
  EXPECT_EQ(std::string(frame.begin() + 10, frame.begin() + 14), "1001");
}

TEST_F(SipDatagramCodec, PlainCarriesTextUnchanged) {
  EXPECT_EQ(encode("INVITE sip:y SIP/2.0\r\n\r\n"), bytes_of("INVITE sip:y SIP/2.0\r\n\r\n"));
  EXPECT_EQ(decode_text(bytes_of("123456")), "123456");  // 6 bytes reach the stack
}

struct ReceivedCase {
  const char* name;
  ScrambleMode mode;
  Bytes datagram;
  ReceivedKind kind;
};

TEST_F(SipDatagramCodec, ReceivedDatagramsThatNeverReachTheStack) {
  const Bytes ping = {'p', 'i', 'n', 'g', 0};
  const Bytes marker = {0x4B, 0x53, 0, 0, 0, 1, 0, 0, 0};
  auto framed = [&](uint8_t prefix, size_t extra) {
    Bytes frame = marker;
    frame.push_back(prefix);
    frame.resize(frame.size() + extra, 'u');
    return frame;
  };
  const std::vector<ReceivedCase> cases = {
      {"plain keep-alive", ScrambleMode::plain, ping, ReceivedKind::dummy},
      {"key keep-alive", ScrambleMode::key, ping, ReceivedKind::dummy},
      {"account keep-alive", ScrambleMode::account, ping, ReceivedKind::not_framed},
      {"account plain SIP", ScrambleMode::account, bytes_of("SIP/2.0 200 OK\r\n\r\n"), ReceivedKind::not_framed},
      {"account marker only", ScrambleMode::account, marker, ReceivedKind::not_framed},
      {"account prefix past end", ScrambleMode::account, framed(200, 10), ReceivedKind::bad_length},
      {"account prefix one past end", ScrambleMode::account, framed(5, 4), ReceivedKind::bad_length},
      {"account empty text", ScrambleMode::account, framed(5, 5), ReceivedKind::dummy},
      {"account empty prefix and text", ScrambleMode::account, framed(0, 0), ReceivedKind::dummy},
  };
  use_account("1001", "pw1001");
  use_key("k");
  for (const auto& test : cases) {
    set_account_encryption(test.mode == ScrambleMode::account);
    set_sip_key_encryption(test.mode == ScrambleMode::key);
    Bytes datagram = test.datagram;
    EXPECT_EQ(decode(datagram).kind, test.kind) << test.name;
  }
}

TEST_F(SipDatagramCodec, OversizedMessagesAreRefusedNotTruncated) {
  EXPECT_EQ(encode(std::string(2048, 'a')).size(), 2048u);
  EXPECT_TRUE(encode(std::string(2049, 'a')).empty());
  use_key("k");
  EXPECT_EQ(encode(std::string(2048, 'a')).size(), 2048u);
  EXPECT_TRUE(encode(std::string(2049, 'a')).empty());
  use_account("1001", "pw1001");  // 10 + 4 bytes of header
  EXPECT_EQ(encode(std::string(2034, 'a')).size(), 2048u);
  EXPECT_TRUE(encode(std::string(2035, 'a')).empty());
}

TEST_F(SipDatagramCodec, KeyModeWithoutKeyNeitherSendsInTheClearNorDelivers) {
  ScrambleContext context;
  context.mode = ScrambleMode::key;  // as when the key was never set
  Bytes out(64);
  EXPECT_EQ(scrambling::sip_datagram_encode(context, "OPTIONS", 7, out.data(), out.size()), -1);
  Bytes datagram = bytes_of("OPTIONS sip:x SIP/2.0");
  EXPECT_EQ(scrambling::sip_datagram_decode(context, datagram.data(), datagram.size()).kind, ReceivedKind::no_key);
  context.mode = ScrambleMode::account;
  EXPECT_EQ(scrambling::sip_datagram_encode(context, "OPTIONS", 7, out.data(), out.size()), -1);
}

}  // namespace
