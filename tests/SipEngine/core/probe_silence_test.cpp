// Requests nobody answers, seen through the stack's own time-out (about 32 s, so one test waits
// for both): a probe reports nothing; a REGISTER fails with "no response timeout" and is retried.
#include <gtest/gtest.h>
#include <unistd.h>

#include "SipEngine/sal/sal_probe.h"
#include "core_fixture.h"

namespace {

TEST(Silence, UnansweredProbeReportsNothingAndUnansweredRegisterIsRetried) {
  CoreFixture fixture;
  ASSERT_NE(fixture.core, nullptr);
  // A port held and never read: no test started meanwhile can take it and answer.
  int silent_port = 0;
  const struct HeldSocket {
    int fd;
    ~HeldSocket() { close(fd); }
  } silent_socket{testing_support::loopback_udp_socket(&silent_port)};
  const std::string silent = "127.0.0.1:" + std::to_string(silent_port);
  ProxyConfig* prober = proxy_config_new();
  proxy_config_set_identity(prober, ("sip:1002@" + silent).c_str());
  proxy_config_set_server(prober, ("sip:" + silent).c_str());
  ASSERT_EQ(core_add_proxy_config(fixture.core, prober), 0);
  core_set_default_proxy(fixture.core, prober);
  ASSERT_EQ(core_query_account(fixture.core, 0), 0);
  EXPECT_EQ(sal_probes_in_flight(fixture.core->sal), 1);
  // The REGISTER leaves later, since its time-out resets the stack and drops what is in flight.
  fixture.iterate_for(2000);
  ProxyConfig* account = fixture.add_account("1001", "pw1001", silent);
  ASSERT_NE(account, nullptr);

  ASSERT_TRUE(fixture.iterate_until([&] { return sal_probes_in_flight(fixture.core->sal) == 0; }, 40000));
  EXPECT_TRUE(fixture.reports.empty());
  auto retried = [&] {
    bool failed = false;
    for (const RegistrationEvent& event : fixture.registrations) {
      if (event.state == AccountRegistrationFailed && event.text == "no response timeout") failed = true;
      else if (failed && event.state == AccountRegistrationProgress) return true;
    }
    return false;
  };
  ASSERT_TRUE(fixture.iterate_until(retried, 10000)) << fixture.states();
  EXPECT_EQ(account->failure_kind, FailureNoAnswer);
  EXPECT_EQ(fixture.registrations.back().error_code, 0);
}

}  // namespace
