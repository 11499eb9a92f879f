#include "SipEngine/scrambling/scrambling_settings.h"

#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

std::string key_text() {
  scrambling::SecretBytes key;
  scrambling::copy_key_text(key);
  return {reinterpret_cast<const char*>(key.bytes), key.length};
}

TEST(ScramblingSettings, FlagsAndXorByte) {
  set_sip_key_encryption(2);
  set_rtp_key_encryption(0);
  EXPECT_TRUE(scrambling::sip_key_encryption());
  EXPECT_FALSE(scrambling::rtp_key_encryption());
  set_sip_key_encryption(-1);
  EXPECT_FALSE(scrambling::sip_key_encryption());

  set_rtp_xor_byte(0x161);
  EXPECT_EQ(scrambling::rtp_xor_byte(), 0x61);

  set_account_encryption(1);
  EXPECT_EQ(get_account_encryption(), 1);
  set_account_encryption(0);
  EXPECT_EQ(get_account_encryption(), 0);
}

TEST(ScramblingSettings, KeyTextStopsAtLengthOrNulAndRefusesEmptyOrOversized) {
  ASSERT_EQ(set_encryption_key("abcdef", 3), 0);
  EXPECT_EQ(key_text(), "abc");
  ASSERT_EQ(set_encryption_key("xy\0z", 4), 0);
  EXPECT_EQ(key_text(), "xy");

  const std::string longest(255, 'k');
  const std::string too_long(256, 'k');
  EXPECT_EQ(set_encryption_key(nullptr, 5), -1);
  EXPECT_EQ(set_encryption_key("", 5), -1);
  EXPECT_EQ(set_encryption_key("abc", 0), -1);
  EXPECT_EQ(set_encryption_key(too_long.c_str(), 256), -1);
  EXPECT_EQ(key_text(), "xy");  // refused keys leave the old one
  EXPECT_EQ(set_encryption_key(longest.c_str(), 255), 0);
  EXPECT_EQ(key_text(), longest);
}

TEST(ScramblingSettings, CredentialsRefuseEmptyPasswordAndOversizedTexts) {
  ASSERT_EQ(set_account_encryption_credentials("13800138000", "pw"), 0);
  const std::string max_text(128, 'u');
  const std::string too_long(129, 'u');
  EXPECT_EQ(set_account_encryption_credentials("13800138000", ""), -1);
  EXPECT_EQ(set_account_encryption_credentials(too_long.c_str(), "pw"), -1);
  EXPECT_EQ(set_account_encryption_credentials("13800138000", too_long.c_str()), -1);
  EXPECT_EQ(set_account_encryption_credentials(nullptr, "pw"), -1);

  scrambling::AccountCredentials kept;
  scrambling::copy_account_credentials(kept);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept.user_name.bytes), kept.user_name.length), "13800138000");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept.password.bytes), kept.password.length), "pw");

  EXPECT_EQ(set_account_encryption_credentials(max_text.c_str(), max_text.c_str()), 0);
  scrambling::copy_account_credentials(kept);
  EXPECT_EQ(kept.user_name.length, 128u);
  EXPECT_EQ(kept.password.length, 128u);
}

TEST(ScramblingSettings, AccountModeWinsOverKeyMode) {
  set_account_encryption(1);
  set_sip_key_encryption(1);
  EXPECT_EQ(scrambling::sip_scramble_mode(), scrambling::ScrambleMode::account);
  set_account_encryption(0);
  EXPECT_EQ(scrambling::sip_scramble_mode(), scrambling::ScrambleMode::key);
  set_sip_key_encryption(0);
  EXPECT_EQ(scrambling::sip_scramble_mode(), scrambling::ScrambleMode::plain);
}

// The key is replaced whole while a datagram is being framed on another thread.
TEST(ScramblingSettings, ReadersNeverSeeHalfOfANewKey) {
  const std::string short_key(10, 'a');
  const std::string long_key(200, 'b');
  ASSERT_EQ(set_encryption_key(short_key.c_str(), 10), 0);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int round = 0; !stop; ++round) {
      const std::string& key = round % 2 ? long_key : short_key;
      set_encryption_key(key.c_str(), static_cast<int>(key.size()));
    }
  });
  for (int read = 0; read < 20000; ++read) {
    const std::string key = key_text();
    ASSERT_TRUE(key == short_key || key == long_key) << key.size();
  }
  stop = true;
  writer.join();
}

}  // namespace
