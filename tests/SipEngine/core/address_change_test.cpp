// A phone that changes address while its network stays up registers again, through kamailio.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "SipEngine/core/auth_info.h"
#include "SipEngine/core/call_core.h"
#include "SipEngine/core/network_utils.h"
#include "SipEngine/core/proxy_config.h"
#include "platform/foundation/clock.h"
#include "testing/support/kamailio.h"
#include "testing/support/ports.h"

namespace {

// The registration callback and the address probe are plain functions, so what they record and
// return lives in globals.
std::vector<int> states;
std::string probed_address;

// Loopback addresses other than 127.0.0.1 count as a network and keep every packet local.
int loopback_probe(int, char* out) {
  // Relies on the caller's buffer holding at least 64 bytes; a longer address would be cut.
  std::snprintf(out, 64, "%s", probed_address.c_str());
  return 0;
}

void on_registration(CallCore*, ProxyConfig*, int state, const char*, int) { states.push_back(state); }

bool iterate_until_registered(CallCore* core, ProxyConfig* account) {
  // The limit counts the sleeps, 500 turns of 10 ms, and not the platform clock, which stands
  // under the test's control here and would not serve as a timeout.
  for (int waited = 0; waited < 5000; waited += 10) {
    core_iterate(core);
    if (proxy_config_get_state(account) == 2) return true;
    usleep(10 * 1000);
  }
  return false;
}

TEST(AddressChange, RegistersAgainFromTheNewAddress) {
  testing_support::Kamailio kamailio;
  ASSERT_TRUE(kamailio.start()) << kamailio.log();
  route_probe_set_addresses("127.0.0.1", "::1");
  probed_address = "127.0.0.2";
  // Set before the core exists, so that its first look at the local address already gives
  // 127.0.0.2.
  core_set_local_ip_probe(loopback_probe);
  platform::clock_use_virtual();
  CoreCallbacks callbacks{};
  callbacks.registration_state_changed = on_registration;
  CallCore* core = core_new(&callbacks, nullptr);
  ASSERT_NE(core, nullptr);
  SipTransports ports;
  ports.udp = testing_support::free_udp_port();
  core_set_sip_transports(core, &ports);
  AuthInfo* info = auth_info_new("1001", nullptr, "pw1001", nullptr, nullptr);
  core_add_auth_info(core, info);
  // The core keeps its own copy of the credential, so this one can go at once.
  auth_info_destroy(info);
  ProxyConfig* account = proxy_config_new();
  proxy_config_set_identity(account, "sip:1001@127.0.0.1");
  proxy_config_set_server(account, ("sip:" + kamailio.address()).c_str());
  proxy_config_enable_register(account, true);
  ASSERT_EQ(core_add_proxy_config(core, account), 0);

  ASSERT_TRUE(iterate_until_registered(core, account)) << kamailio.log();
  // Drops the states of the first registration, so that front() below is the first state after the
  // address change.
  states.clear();
  probed_address = "127.0.0.3";
  // Steps the virtual clock so that the core's next iterate looks at the address again, without
  // five seconds of real waiting.
  platform::clock_advance_ms(5000);
  // A single iterate must be enough to leave state 2, or the check below fails.
  core_iterate(core);
  EXPECT_NE(proxy_config_get_state(account), 2);  // on its way again
  ASSERT_TRUE(iterate_until_registered(core, account)) << kamailio.log();
  // State 1 is registration in progress: the account goes straight into a new attempt.
  EXPECT_EQ(states.front(), 1);
  EXPECT_EQ(std::count(states.begin(), states.end(), 4), 0);  // never failed on the way
  EXPECT_TRUE(core_get_network_reachable(core));

  core_destroy(core);
  // The probe and the clock are process-wide, so both are put back for later tests, after the core
  // that used them is gone.
  core_set_local_ip_probe(nullptr);
  platform::clock_use_real();
}

}  // namespace
