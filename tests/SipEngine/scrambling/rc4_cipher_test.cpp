#include "SipEngine/scrambling/rc4_cipher.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> from_hex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t at = 0; at + 1 < hex.size(); at += 2) out.push_back(std::stoi(hex.substr(at, 2), nullptr, 16));
  return out;
}

struct Rc4Vector {
  std::vector<uint8_t> key;
  std::vector<uint8_t> plain;
  std::string cipher_hex;
};

// Published vectors: the cipher's original posting ("cypherpunks"), the commonly quoted ASCII
// ones, and RFC 6229's first keystream bytes (zero plaintext) for 40-, 56- and 64-bit keys.
TEST(Rc4Cipher, MatchesPublishedVectors) {
  const std::vector<Rc4Vector> vectors = {
      {from_hex("0123456789abcdef"), from_hex("0123456789abcdef"), "75b7878099e0c596"},
      {from_hex("0123456789abcdef"), from_hex("0000000000000000"), "7494c2e7104b0879"},
      {bytes_of("Key"), bytes_of("Plaintext"), "bbf316e8d940af0ad3"},
      {bytes_of("Wiki"), bytes_of("pedia"), "1021bf0420"},
      {bytes_of("Secret"), bytes_of("Attack at dawn"), "45a01f645fc35b383552544b9bf5"},
      {from_hex("0102030405"), std::vector<uint8_t>(16, 0), "b2396305f03dc027ccc3524a0a1118a8"},
      {from_hex("01020304050607"), std::vector<uint8_t>(16, 0), "293f02d47f37c9b633f2af5285feb46b"},
      {from_hex("0102030405060708"), std::vector<uint8_t>(16, 0), "97ab8a1bf0afb96132f2f67258da15a8"},
  };
  for (const auto& vector : vectors) {
    std::vector<uint8_t> data = vector.plain;
    ASSERT_TRUE(scrambling::rc4_apply(vector.key.data(), vector.key.size(), data.data(), data.size()));
    EXPECT_EQ(data, from_hex(vector.cipher_hex)) << vector.cipher_hex;
  }
}

TEST(Rc4Cipher, SameOperationDeciphersAndRestartsEveryTime) {
  const std::vector<uint8_t> key = bytes_of("Secret");
  std::vector<uint8_t> data = bytes_of("Attack at dawn");
  ASSERT_TRUE(scrambling::rc4_apply(key.data(), key.size(), data.data(), data.size()));
  ASSERT_TRUE(scrambling::rc4_apply(key.data(), key.size(), data.data(), data.size()));
  EXPECT_EQ(data, bytes_of("Attack at dawn"));
}

TEST(Rc4Cipher, RefusesKeysItCannotSchedule) {
  std::vector<uint8_t> data = bytes_of("text");
  const std::vector<uint8_t> too_long(257, 1);
  EXPECT_FALSE(scrambling::rc4_apply(nullptr, 0, data.data(), data.size()));
  EXPECT_FALSE(scrambling::rc4_apply(too_long.data(), too_long.size(), data.data(), data.size()));
  EXPECT_EQ(data, bytes_of("text"));
}

}  // namespace
