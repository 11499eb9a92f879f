// Requests outside a dialog against sipp: incoming OPTIONS, MESSAGE and unknown methods wait
// in the queue for our answer; our OPTIONS is reported as it is answered.
#include <fstream>

#include <gtest/gtest.h>

#include "stack_fixture.h"
#include "testing/support/files.h"
#include "testing/support/kamailio.h"  // testing_file

namespace exosip_test {
namespace {

using testing_support::PeerProcess;
using testing_support::TempDir;

// The client scenario with the method written in.
std::string scenario_for(const TempDir& dir, const std::string& method) {
  std::string scenario = testing_support::read_file(testing_support::testing_file("sipp/uac_request.xml"));
  for (size_t at = scenario.find("@METHOD@"); at != std::string::npos; at = scenario.find("@METHOD@")) {
    scenario.replace(at, 8, method);
  }
  const std::string path = dir.file("uac_" + method + ".xml");
  std::ofstream(path) << scenario;
  return path;
}

struct IncomingCase {
  const char* method;
  const char* via_host;  // what sipp writes as its sent-by
};

class IncomingRequestTest : public StackTest, public ::testing::WithParamInterface<IncomingCase> {
 protected:
  TempDir dir_{"exosip-sipp"};
  PeerProcess sipp_;
};

TEST_P(IncomingRequestTest, WaitsForOurAnswerWhichReachesThePeer) {
  const int sipp_port = testing_support::free_udp_port();
  const std::string target = "127.0.0.1:" + std::to_string(port());
  ASSERT_TRUE(start_sipp(sipp_, scenario_for(dir_, GetParam().method), sipp_port, target,
                         {"-key", "via_host", GetParam().via_host, "-s", "probe"},
                         dir_.file("sipp.log")));
  Event request = wait_for(EXOSIP_MESSAGE_NEW, 5000);
  ASSERT_TRUE(request) << sipp_.log();
  EXPECT_STREQ(GetParam().method, request->request->sip_method);
  EXPECT_GT(request->tid, 0);
  // The top Via tells where the request really came from.
  EXPECT_EQ("127.0.0.1", via_param(request->request, "received"));
  EXPECT_EQ(std::to_string(sipp_port), via_param(request->request, "rport"));

  // Nothing answers for us: sipp retransmits and keeps waiting, and its retransmissions are
  // absorbed by the transaction instead of coming back as new requests.
  EXPECT_EQ(-1, sipp_.wait(700)) << "the peer got an answer we did not send";
  EXPECT_FALSE(next_event(0));

  ASSERT_EQ(0, locked([&] { return eXosip_message_send_answer(request->tid, 200, nullptr); }));
  EXPECT_EQ(0, sipp_.wait(5000)) << sipp_.log();
  // The transaction is answered once.
  EXPECT_NE(0, locked([&] { return eXosip_message_send_answer(request->tid, 200, nullptr); }));
}

INSTANTIATE_TEST_SUITE_P(Methods, IncomingRequestTest,
                         ::testing::Values(IncomingCase{"OPTIONS", "127.0.0.1"}, IncomingCase{"MESSAGE", "127.0.0.1"},
                                           IncomingCase{"WAKEUP", "127.0.0.1"},
                                           // a false sent-by: the answer still goes to the real source
                                           IncomingCase{"OPTIONS", "192.0.2.7"}),
                         [](const auto& info) {
                           const bool true_via = std::string(info.param.via_host) == "127.0.0.1";
                           return std::string(info.param.method) + (true_via ? "" : "FalseViaHost");
                         });

class OutgoingRequestTest : public StackTest {
 protected:
  TempDir dir_{"exosip-sipp"};
  PeerProcess sipp_;
};

TEST_F(OutgoingRequestTest, OptionsIsProceedingThenAnswered) {
  const int sipp_port = testing_support::free_udp_port();
  ASSERT_TRUE(start_sipp(sipp_, "uas_answer.xml", sipp_port, "", {}, dir_.file("sipp.log")));
  const std::string to = "sip:probe@127.0.0.1:" + std::to_string(sipp_port);
  const int tid = locked([&] {
    osip_message_t* options = nullptr;
    int err = eXosip_options_build_request(&options, to.c_str(), "sip:1001@127.0.0.1", nullptr);
    return err != 0 ? err : eXosip_options_send_request(options);
  });
  ASSERT_GT(tid, 0);
  Event proceeding = next_event(5000);
  ASSERT_TRUE(proceeding) << sipp_.log();
  EXPECT_EQ(EXOSIP_MESSAGE_PROCEEDING, proceeding->type);
  EXPECT_EQ(100, status_of(proceeding));
  Event answered = next_event(5000);
  ASSERT_TRUE(answered) << sipp_.log();
  EXPECT_EQ(EXOSIP_MESSAGE_ANSWERED, answered->type);
  EXPECT_EQ(200, status_of(answered));
  EXPECT_EQ(tid, answered->tid);
  ASSERT_TRUE(answered->request);
  EXPECT_STREQ("OPTIONS", answered->request->sip_method);
  EXPECT_EQ(0, sipp_.wait(5000)) << sipp_.log();
}

}  // namespace
}  // namespace exosip_test
