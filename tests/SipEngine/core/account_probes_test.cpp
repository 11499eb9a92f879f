// The balance and quality OPTIONS probes through the default account, against sipp answerers.
#include <gtest/gtest.h>

#include "core_fixture.h"
#include "log_capture.h"

namespace {

using testing_support::PeerProcess;
using testing_support::TempDir;

class Probes : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(fixture_.core, nullptr); }
  // The default account registers nowhere: its server and identity point at the answerers.
  void account_at(int server_port, int identity_port) {
    ProxyConfig* account = proxy_config_new();
    proxy_config_set_identity(account, ("sip:1001@127.0.0.1:" + std::to_string(identity_port)).c_str());
    proxy_config_set_server(account, ("sip:127.0.0.1:" + std::to_string(server_port)).c_str());
    ASSERT_EQ(core_add_proxy_config(fixture_.core, account), 0);
    core_set_default_proxy(fixture_.core, account);
  }
  // Answers "200 <phrase>", or "404 Not Found" without a phrase.
  int answerer(PeerProcess* sipp, const char* phrase, int delay_ms, int calls = 1) {
    // sipp exits by itself after the number of calls given with -m, which is what lets a test wait
    // for the process to end.
    std::vector<std::string> extra = {"-d", std::to_string(delay_ms), "-m", std::to_string(calls)};
    if (phrase) extra.insert(extra.end(), {"-key", "phrase", phrase});
    return fixture_.start_sipp_uas(sipp, dir_, phrase ? "probe_200_uas.xml" : "probe_404_uas.xml", extra);
  }
  CoreFixture fixture_;
  TempDir dir_{"probes"};
};

// Both probes need a default account to know where to send, and return -1 without one.
TEST_F(Probes, NoDefaultAccountRefuses) {
  EXPECT_EQ(core_query_account(fixture_.core, 1), -1);
  EXPECT_EQ(core_network_quality_test(fixture_.core, 15), -1);
}

// The reason phrase of a 200 carries the balance. A plain "OK" is no balance and neither is a 404,
// but both still give a report with a round trip time.
TEST_F(Probes, BalanceTextOnlyFromA200WithAnotherPhrase) {
  struct Case { const char* phrase; bool has_balance; const char* balance; } cases[] = {
      {"12.34", true, "12.34"}, {"OK", false, ""}, {nullptr, false, ""}};
  for (const Case& c : cases) {
    PeerProcess sipp;
    const int port = answerer(&sipp, c.phrase, 0);
    ASSERT_GT(port, 0);
    account_at(port, port);
    fixture_.reports.clear();
    // An interval of 0 lets each turn of the loop send again at once, although the previous turn
    // has just sent a probe.
    ASSERT_EQ(core_query_account(fixture_.core, 0), 0);
    EXPECT_EQ(fixture_.iterate_until_exit(&sipp), 0) << sipp.log();
    // sipp may be gone before the core has handled its answer, so the core is iterated further
    // until the report is there.
    ASSERT_TRUE(fixture_.iterate_until([&] { return !fixture_.reports.empty(); }, 2000)) << (c.phrase ? c.phrase : "404");
    ASSERT_EQ(fixture_.reports.size(), 1u);
    EXPECT_EQ(fixture_.reports[0].has_balance, c.has_balance) << (c.phrase ? c.phrase : "404");
    EXPECT_EQ(fixture_.reports[0].balance, c.balance);
    EXPECT_GE(fixture_.reports[0].round_trip_ms, 0);
    // Removes this case's account, so the next turn starts with its own account as the only one.
    core_clear_proxy_configs(fixture_.core);
  }
}

TEST_F(Probes, EachProbeMeasuresItsOwnRoundTrip) {
  PeerProcess slow;
  PeerProcess quick;
  const int slow_port = answerer(&slow, "7.50", 400);  // slow, but before the first retransmission
  const int quick_port = answerer(&quick, "OK", 0);
  ASSERT_GT(slow_port, 0);
  ASSERT_GT(quick_port, 0);
  // The two ports tell the probes apart: the balance probe goes to the account's server, here the
  // slow answerer, and the quality probe to the identity's address, here the quick one.
  account_at(slow_port, quick_port);
  ASSERT_EQ(core_query_account(fixture_.core, 0), 0);
  // The quality probe starts about 200 ms after the balance probe and is answered first, hence the
  // order of the reports. With one shared start time the quality figure would be 200 ms or more,
  // or the balance figure only about 200 ms; the bounds of 150 and 400 rule out both.
  fixture_.iterate_for(200);
  ASSERT_EQ(core_network_quality_test(fixture_.core, 15), 0);
  ASSERT_TRUE(fixture_.iterate_until([&] { return fixture_.reports.size() == 2; }, 3000));
  const QualityReport& quality = fixture_.reports[0];
  const QualityReport& balance = fixture_.reports[1];
  EXPECT_FALSE(quality.has_balance);
  EXPECT_LT(quality.round_trip_ms, 150);
  EXPECT_EQ(balance.balance, "7.50");
  EXPECT_GE(balance.round_trip_ms, 400);
}

// Runs last: it leaves the probes' last send times in the stepped future.
TEST_F(Probes, ASecondProbeWithinTheIntervalSendsNothing) {
  PeerProcess sipp;
  const int port = answerer(&sipp, "1.00", 0, 4);
  ASSERT_GT(port, 0);
  account_at(port, port);
  platform::clock_use_virtual();
  platform::clock_advance_ms(120000);  // past any interval of the tests before
  ASSERT_EQ(core_query_account(fixture_.core, 1), 0);
  // A probe held back by its interval also returns 0, so the return value does not tell whether
  // anything was sent. Only the count of reports below does.
  EXPECT_EQ(core_query_account(fixture_.core, 1), 0);
  ASSERT_EQ(core_network_quality_test(fixture_.core, 15), 0);
  EXPECT_EQ(core_network_quality_test(fixture_.core, 15), 0);
  EXPECT_TRUE(fixture_.iterate_until([&] { return fixture_.reports.size() >= 2; }));
  // Leaves time for a surplus answer to arrive; without it the count could be checked too early.
  fixture_.iterate_for(500);
  EXPECT_EQ(fixture_.reports.size(), 2u);  // one answer each; the answerer would take four
}

}  // namespace
