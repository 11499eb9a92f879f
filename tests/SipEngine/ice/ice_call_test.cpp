// Two engines call each other through kamailio with ICE on and a tone as each microphone: over
// host candidates, through a coturn relay only, and falling back to plain RTP when the TURN
// server does not answer or the peer speaks no ICE. Each recording holds the other's tone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>

#include "tests/SipEngine/media/media_call.h"
#include "tests/deps/pjnath/turn_server.h"

namespace {

using media_test::CallOptions;
using media_test::CallResult;
using media_test::MeasureWav;
using pjnath_testing::TurnServer;

void expect_tones_cross(const CallResult& call) {
  ASSERT_EQ(call.caller.exit_code, 0) << call.caller.log << call.callee.log << call.peers_log;
  ASSERT_EQ(call.callee.exit_code, 0) << call.callee.log;
  const auto heard_by_callee = MeasureWav(call.callee_heard, 1.5, 1.0);
  EXPECT_NEAR(heard_by_callee.frequency, 600, 30);
  EXPECT_GT(heard_by_callee.rms_db, -45);
  const auto heard_by_caller = MeasureWav(call.caller_heard, 1.5, 1.0);
  EXPECT_NEAR(heard_by_caller.frequency, 1000, 50);
  EXPECT_GT(heard_by_caller.rms_db, -45);
}

bool said(const media_test::HostRun& host, const std::string& line) {
  return host.log.find(line) != std::string::npos;
}

// The remote port of the "ice pair LOCAL:PORT REMOTE:PORT" line a host prints.
int pair_remote_port(const media_test::HostRun& host) {
  const size_t at = host.log.find("ice pair ");
  if (at == std::string::npos) return -1;
  const size_t end = host.log.find('\n', at);
  const std::string line = host.log.substr(at, end - at);
  return std::atoi(line.substr(line.rfind(':') + 1).c_str());
}

TEST(IceCall, HostCandidatesCarryTheToneBothWays) {
  testing_support::TempDir dir("ice-call");
  CallOptions options;
  options.caller_flags = {"--ice", "--talk", "3"};
  options.callee_flags = {"--ice"};
  const CallResult call = media_test::RunCall(dir, options);
  expect_tones_cross(call);
  EXPECT_TRUE(said(call.caller, "media connected 1")) << call.caller.log;
  EXPECT_TRUE(said(call.callee, "media connected 1")) << call.callee.log;
  EXPECT_TRUE(said(call.caller, "ice pair 127.0.0.1:")) << call.caller.log;
  // The core logs both components' pairs once the negotiation succeeded.
  for (const char* component : {"comp 1 127.0.0.1:", "comp 2 127.0.0.1:"})
    EXPECT_TRUE(said(call.callee, std::string("Get P2P socket info: ") + component)) << call.callee.log;
  // Each side announced "fec" in its ICE SDP: each audio channel starts with the peer's FEC.
  EXPECT_TRUE(said(call.caller, "remote fec 1")) << call.caller.log;
  EXPECT_TRUE(said(call.callee, "remote fec 1")) << call.callee.log;
}

TEST(IceCall, TurnRelayOnlyCarriesTheToneBothWays) {
  TurnServer turn;
  ASSERT_TRUE(turn.start()) << turn.log();
  testing_support::TempDir dir("ice-call");
  CallOptions options;
  const std::vector<std::string> relay = {"--ice", "--turn", turn.address(), "--turn-user", TurnServer::kUser};
  options.caller_flags = relay;
  options.caller_flags.insert(options.caller_flags.end(), {"--talk", "3"});
  options.callee_flags = relay;
  options.extra_env = {std::string("MEDIA_HOST_TURN_PASSWORD=") + TurnServer::kPassword};
  const CallResult call = media_test::RunCall(dir, options);
  expect_tones_cross(call);
  EXPECT_TRUE(said(call.caller, "media connected 1")) << call.caller.log;
  EXPECT_TRUE(said(call.callee, "media connected 1")) << call.callee.log;
  // Each side's pair ends at the relayed address of the other.
  for (const auto* host : {&call.caller, &call.callee}) {
    const int remote_port = pair_remote_port(*host);
    EXPECT_GE(remote_port, turn.relay_min()) << host->log;
    EXPECT_LE(remote_port, turn.relay_max()) << host->log;
  }
}

TEST(IceCall, UnreachableTurnServerFallsBackToPlainRtp) {
  testing_support::TempDir dir("ice-call");
  CallOptions options;
  options.caller_flags = {"--ice", "--turn", "127.0.0.1:9", "--turn-user", "alice", "--talk", "3"};
  options.callee_flags = {"--ice"};
  options.extra_env = {"MEDIA_HOST_TURN_PASSWORD=secret"};
  const CallResult call = media_test::RunCall(dir, options);
  expect_tones_cross(call);
  EXPECT_TRUE(said(call.caller, "media connected 0")) << call.caller.log;
  EXPECT_FALSE(said(call.caller, "media connected 1")) << call.caller.log;
}

TEST(IceCall, PeerWithoutIceFallsBackToPlainRtp) {
  testing_support::TempDir dir("ice-call");
  CallOptions options;
  options.caller_flags = {"--ice", "--talk", "3"};
  const CallResult call = media_test::RunCall(dir, options);
  expect_tones_cross(call);
  EXPECT_TRUE(said(call.caller, "media connected 0")) << call.caller.log;
  EXPECT_FALSE(said(call.caller, "media connected 1")) << call.caller.log;
  EXPECT_TRUE(said(call.caller, "remote fec 0")) << call.caller.log;
}

// The "data connect MODE L P1 P2 R Q1 Q2" line a host prints, as its seven words; none without.
std::vector<std::string> data_connect(const media_test::HostRun& host) {
  const size_t at = host.log.find("data connect ");
  if (at == std::string::npos) return {};
  std::istringstream line(host.log.substr(at + 13, host.log.find('\n', at) - at - 13));
  std::vector<std::string> words;
  for (std::string word; line >> word;) words.push_back(word);
  return words;
}

// A call of the data stream only over ICE: a side whose negotiation has ended reports both
// components' pairs, each ending at one of the other side's candidates, and lets its ICE
// transport go. Only the first side to get there is sure to: the other may still be checking its
// pairs when that transport goes, and its negotiation then cannot end.
TEST(IceCall, DataOnlyCallReportsItsIcePairs) {
  testing_support::TempDir dir("ice-call");
  CallOptions options;
  options.caller_flags = {"--ice", "--data", "--talk", "3"};
  options.callee_flags = {"--ice", "--data"};
  const CallResult call = media_test::RunCall(dir, options);
  media_test::ExpectCallEnded(call);
  int reports = 0;
  for (const auto& [host, other] : {std::pair{&call.caller, &call.callee}, std::pair{&call.callee, &call.caller}}) {
    const auto words = data_connect(*host);
    if (words.empty()) continue;
    ++reports;
    ASSERT_EQ(words.size(), 7u) << host->log;
    EXPECT_EQ(words[0], "0");
    EXPECT_EQ(words[1], "127.0.0.1");
    EXPECT_EQ(words[4], "127.0.0.1");
    EXPECT_NE(words[2], words[3]);
    // The other side's SDP lists its host candidates as "a=c:H <component> <priority> 1 <port>".
    for (int component : {1, 2}) {
      const std::regex candidate("a=c:H " + std::to_string(component) + " [0-9]+ 1 " + words[4 + component] +
                                 "\r?\n");
      EXPECT_TRUE(std::regex_search(other->log, candidate))
          << "component " << component << " ends at " << words[4 + component] << "\n" << other->log;
    }
    EXPECT_FALSE(said(*host, "media connected")) << host->log;
  }
  EXPECT_GE(reports, 1) << call.caller.log << call.callee.log;
}

// Without ICE the data stream goes through the relay: each port comes after its RTCP port.
TEST(IceCall, DataOnlyCallWithoutIceReportsTheRelay) {
  testing_support::TempDir dir("ice-call");
  CallOptions options;
  options.caller_flags = {"--data", "--talk", "2"};
  options.callee_flags = {"--data"};
  const CallResult call = media_test::RunCall(dir, options);
  media_test::ExpectCallEnded(call);
  for (const auto* host : {&call.caller, &call.callee}) {
    const auto words = data_connect(*host);
    ASSERT_EQ(words.size(), 7u) << host->log;
    EXPECT_EQ(words[0], "1");
    EXPECT_EQ(std::stoi(words[2]), std::stoi(words[3]) + 1) << host->log;
    EXPECT_EQ(words[4], "127.0.0.1");
    EXPECT_EQ(std::stoi(words[5]), std::stoi(words[6]) + 1) << host->log;
  }
}

}  // namespace
