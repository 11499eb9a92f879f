// The keep-alive to the registrar, at the 30 s interval the signalling layer sets, in account
// mode: the 5 bytes "ping\0" in the clear, which the relay recognises byte for byte.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "SipEngine/scrambling/scrambling_settings.h"
#include "testing/support/kamailio.h"
#include "testing/support/scramble_relay.h"
#include "tests/SipEngine/sipstack/sip_test_phone.h"

namespace {

TEST(KeepAlive, PingReachesTheRegistrarEveryThirtySeconds) {
  testing_support::Kamailio kamailio;
  ASSERT_TRUE(kamailio.start()) << kamailio.log();
  testing_support::ScrambleRelayProcess relay;
  ASSERT_TRUE(relay.start(kamailio.port(), {"account", "1001:pw1001", ""})) << relay.log();
  ASSERT_EQ(set_account_encryption_credentials("1001", "pw1001"), 0);
  set_account_encryption(1);

  SipTestPhone phone;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(phone.start({.keep_alive_ms = 30000}));
  ASSERT_EQ(phone.register_account("1001", "pw1001", relay.address()), 200) << relay.log();

  const std::string keepalive = "keepalive from 127.0.0.1:" + std::to_string(phone.port());
  double first = -1;
  while (first < 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(33)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!relay.lines_with(keepalive).empty())
      first = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  EXPECT_NEAR(first, 30.0, 1.0) << relay.log();
  EXPECT_TRUE(relay.lines_with("dropped").empty()) << relay.log();
  phone.stop();
  set_account_encryption(0);
}

}  // namespace
