// A probe that never gets an answer reports nothing when its transaction times out.
#include <gtest/gtest.h>

#include "SipEngine/sal/sal_probe.h"
#include "core_fixture.h"

namespace {

TEST(ProbeSilence, UnansweredProbeReportsNothing) {
  CoreFixture fixture;
  ASSERT_NE(fixture.core, nullptr);
  const int silent = testing_support::free_udp_port();  // nothing listens there
  ProxyConfig* account = proxy_config_new();
  proxy_config_set_identity(account, ("sip:1001@127.0.0.1:" + std::to_string(silent)).c_str());
  proxy_config_set_server(account, ("sip:127.0.0.1:" + std::to_string(silent)).c_str());
  ASSERT_EQ(core_add_proxy_config(fixture.core, account), 0);
  core_set_default_proxy(fixture.core, account);
  ASSERT_EQ(core_query_account(fixture.core, 0), 0);
  EXPECT_EQ(sal_probes_in_flight(fixture.core->sal), 1);
  ASSERT_TRUE(fixture.iterate_until([&] { return sal_probes_in_flight(fixture.core->sal) == 0; }, 40000));
  EXPECT_TRUE(fixture.reports.empty());
}

}  // namespace
