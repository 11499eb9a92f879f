/*
 * Checks which address the core puts into its contact and which local IP it picks for a
 * destination. The contact tests set a contact and read it back, with guessing on or off; the IP
 * tests call local_ip_for under a NAT policy or with a route probe made to fail. The probe's
 * addresses are set for the whole process, so they are put back after each test.
 */
#include "SipEngine/core/local_contact.h"

#include <sys/socket.h>

#include <gtest/gtest.h>

#include "core_fixture.h"
#include "log_capture.h"

namespace {

class LocalContact : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(fixture_.core, nullptr); }
  void TearDown() override { route_probe_set_addresses("127.0.0.1", "::1"); }
  CoreFixture fixture_;
};

TEST_F(LocalContact, SetContactNeedsAnAddress) {
  LogCapture log;
  EXPECT_EQ(core_set_contact(fixture_.core, "<sip:broken"), -1);
  EXPECT_TRUE(log.contains("Bad contact url: <sip:broken"));
  EXPECT_EQ(core_set_contact(fixture_.core, "\"Me\" <sip:me@192.0.2.9:5070>"), 0);
  // With guessing off the stored contact comes back unchanged. The next test leaves guessing on,
  // and there host and port are replaced while the display name and user stay.
  fixture_.core->guess_hostname = 0;
  EXPECT_STREQ(core_get_contact(fixture_.core), "\"Me\" <sip:me@192.0.2.9:5070>");
}

TEST_F(LocalContact, LoopbackGuessIsMarkedAndGuessedAgain) {
  ASSERT_EQ(core_set_contact(fixture_.core, "\"Me\" <sip:me@192.0.2.9:5070>"), 0);
  LogCapture log;
  const std::string expected = "\"Me\" <sip:me@127.0.0.1:" + std::to_string(fixture_.sip_port()) + ">";
  EXPECT_EQ(core_get_contact(fixture_.core), expected);
  EXPECT_EQ(fixture_.core->loopback_only, 1);
  EXPECT_TRUE(log.contains("Local loopback network only !"));
  core_get_contact(fixture_.core);
  // Two calls of core_get_contact give two warnings; a kept guess would have given one.
  EXPECT_EQ(log.count("Local loopback network only !"), 2);  // a loopback guess is not kept
}

TEST_F(LocalContact, NatAddressWinsUnderTheNatPolicy) {
  fixture_.core->firewall_policy = 1;
  fixture_.core->nat_address = strdup("198.51.100.7");
  char ip[LOCAL_IP_SIZE];
  local_ip_for(fixture_.core, "example.org", ip);
  EXPECT_STREQ(ip, "198.51.100.7");
}

TEST_F(LocalContact, FailedRouteProbeFallsBackToTheStacksGuess) {
  route_probe_set_addresses("no-such-address", nullptr);
  char ip[LOCAL_IP_SIZE] = "";
  local_ip_for(fixture_.core, "example.org", ip);
  // The expected value is asked from the stack, so the test does not presume what address this
  // machine has.
  char stack_guess[LOCAL_IP_SIZE] = "";
  sal_context_local_ip(AF_INET, stack_guess, sizeof stack_guess);
  EXPECT_STREQ(ip, stack_guess);
}

TEST_F(LocalContact, Ipv6FallbackIsTheIpv6Loopback) {
  fixture_.core->ipv6 = 1;
  // Both probe addresses are unusable, so the result can only come from the fallback.
  route_probe_set_addresses("no-such-address", "no-such-address");
  char ip[LOCAL_IP_SIZE] = "";
  local_ip_for(fixture_.core, "example.org", ip);
  EXPECT_STREQ(ip, "::1");
}

}  // namespace
