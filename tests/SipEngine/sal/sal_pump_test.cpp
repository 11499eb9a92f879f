// The pump's own answers to requests outside any dialog, against sipp UACs on loopback.
#include <gtest/gtest.h>

#include "tests/SipEngine/sal/sal_peer.h"

namespace {

struct RequestCase {
  const char* method;
  const char* bind_ip;   // where sipp sends from
  const char* via_host;  // what its Via claims
  bool answered_ok;      // 200, else 501
  bool wakes_up;
};

class SalPumpRequests : public ::testing::TestWithParam<RequestCase> {};

TEST_P(SalPumpRequests, AnswersAsTheTableSays) {
  const RequestCase& c = GetParam();
  SalPeer peer;
  int code = peer.run_sipp_uac(c.answered_ok ? "uac_request_ok.xml" : "uac_request_refused.xml",
                               {"-key", "via_host", c.via_host}, c.bind_ip, c.method);
  EXPECT_EQ(code, 0) << peer.sipp_log();
  EXPECT_EQ(peer.record().wakeups.size(), c.wakes_up ? 1u : 0u);
  if (c.wakes_up) {
    EXPECT_EQ(peer.record().wakeups[0], "WAKEUP");
  }
}

INSTANTIATE_TEST_SUITE_P(
    OutOfDialog, SalPumpRequests,
    ::testing::Values(RequestCase{"WAKEUP", "127.0.0.1", "127.0.0.1", true, true},
                      // Another host, or a Via that claims the loopback from elsewhere.
                      RequestCase{"WAKEUP", "127.0.0.2", "127.0.0.2", false, false},
                      RequestCase{"WAKEUP", "127.0.0.2", "127.0.0.1", false, false},
                      RequestCase{"UPDATE", "127.0.0.1", "127.0.0.1", true, false},
                      RequestCase{"FROBNICATE", "127.0.0.1", "127.0.0.1", false, false}));

// A REFER outside any dialog is taken only from the local loopback, and only with a Refer-To;
// every other one gets no answer at all.
TEST(SalPump, ReferOutsideADialogFromTheLoopbackIsAccepted) {
  SalPeer peer;
  EXPECT_EQ(peer.run_sipp_uac("uac_refer_accepted.xml", {}), 0) << peer.sipp_log();
  EXPECT_EQ(peer.record().transfers, std::vector<std::string>{"<sip:carol@127.0.0.1>"});
}

struct SilentReferCase {
  const char* name;
  const char* via_host;
  const char* header_line;
};

class SalPumpSilentRefer : public ::testing::TestWithParam<SilentReferCase> {};

TEST_P(SalPumpSilentRefer, GetsNoAnswer) {
  SalPeer peer;
  EXPECT_EQ(peer.run_sipp_uac("uac_request_unanswered.xml",
                              {"-key", "via_host", GetParam().via_host, "-key", "header_line", GetParam().header_line},
                              "127.0.0.1", "REFER"),
            0)
      << peer.sipp_log();
  EXPECT_TRUE(peer.record().transfers.empty());
}

INSTANTIATE_TEST_SUITE_P(
    OutOfDialog, SalPumpSilentRefer,
    ::testing::Values(
        // From 127.0.0.1, but its Via names another host: received marks it as remote.
        SilentReferCase{"FromARemoteHost", "192.0.2.1", "Refer-To: <sip:carol@127.0.0.1>"},
        SilentReferCase{"WithoutReferTo", "127.0.0.1", "Subject: no target"}),
    [](const auto& info) { return info.param.name; });

TEST(SalPump, OptionsGetTheCapabilities) {
  SalPeer peer;
  EXPECT_EQ(peer.run_sipp_uac("uac_options.xml", {}), 0) << peer.sipp_log();
}

TEST(SalPump, EmptyQueueStillReturnsZero) {
  SalPeer peer;
  EXPECT_EQ(sal_context_process_events(peer.context()), 0);
}

}  // namespace
