// A sipp caller that never ACKs: the stack's final answer to its INVITE goes out on timer G
// (500 ms doubling up to T2) until timer H ends the transaction at 10 s.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/support/peer_process.h"
#include "testing/support/ports.h"
#include "tests/SipEngine/sipstack/sip_test_phone.h"
#include "tests/SipEngine/sipstack/sipp_scenarios.h"

namespace {

// Times (s of the day) at which sipp's message trace shows a final answer received.
std::vector<double> final_answers_received(const std::string& trace_path) {
  std::ifstream in(trace_path);
  std::vector<double> times;
  double stamp = 0;
  bool received = false;
  for (std::string line; std::getline(in, line);) {
    int hours = 0, minutes = 0;
    double seconds = 0;
    if (line.rfind("-----", 0) == 0 && std::sscanf(line.c_str(), "%*[-] %*d-%*d-%*d %d:%d:%lf", &hours, &minutes, &seconds) == 3)
      stamp = hours * 3600 + minutes * 60 + seconds;
    else if (line.find("message received") != std::string::npos)
      received = true;
    else if (received && line.rfind("SIP/2.0 ", 0) == 0) {
      if (!times.empty() && stamp < times.front()) stamp += 24 * 3600;  // past midnight
      if (line.compare(8, 1, "1") != 0) times.push_back(stamp);
      received = false;
    }
  }
  return times;
}

TEST(UnackedAnswer, FinalAnswerRetransmittedOnOurTimersUntilTenSeconds) {
  SipTestPhone phone;
  ASSERT_TRUE(phone.start());
  testing_support::TempDir dir("unacked-answer");
  testing_support::PeerProcess caller;
  const std::string trace = dir.file("messages.log");
  ASSERT_TRUE(caller.start(sipp_argv("uac_no_ack.xml", {"127.0.0.1:" + std::to_string(phone.port()), "-p",
                                                        std::to_string(testing_support::free_udp_port()),
                                                        "-trace_msg", "-message_file", trace}),
                           dir.file("sipp.log")));
  eXosip_event_t* invite = phone.wait_for({EXOSIP_CALL_INVITE}, 5000);
  ASSERT_NE(invite, nullptr) << caller.log();
  eXosip_lock();
  const int answered = eXosip_call_send_answer(invite->tid, 486, nullptr);
  eXosip_unlock();
  eXosip_event_free(invite);
  ASSERT_EQ(answered, 0);
  ASSERT_EQ(caller.wait(20000), 0) << caller.log();

  const std::vector<double> times = final_answers_received(trace);
  ASSERT_EQ(times.size(), 5u) << caller.log();
  const double offsets[] = {0, 0.5, 1.5, 3.5, 7.5};  // the next would be at 11.5 s, after H
  for (size_t at = 0; at < times.size(); ++at) EXPECT_NEAR(times[at] - times[0], offsets[at], 0.3) << at;
}

}  // namespace
