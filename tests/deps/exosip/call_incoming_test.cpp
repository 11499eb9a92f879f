// Calls from a sipp caller: our 200 repeated until a late ACK, a CANCEL while ringing,
// re-INVITEs and INFO/REFER both ways, the caller's BYE, and an INVITE sent again that must not
// make a second call.
#include <fstream>

#include <gtest/gtest.h>

#include "call_driver.h"
#include "testing/support/files.h"

namespace exosip_test {
namespace {

using testing_support::PeerProcess;
using testing_support::TempDir;

// Each test starts a sipp scenario that calls the stack's own port, then plays the callee by
// waiting for stack events and answering them by their tid. What the test sees is checked twice:
// the cid and did of the events must belong to the first INVITE, and sipp must exit with status 0,
// which ends its scenario. The message log is read back where the number of messages on the wire
// matters.
class IncomingCallTest : public StackTest {
 protected:
  // An ASSERT that fails in here ends only this helper, not the test that called it; the test goes
  // on to its first wait for an event.
  void start(const std::string& scenario) {
    const int sipp_port = testing_support::free_udp_port();
    ASSERT_TRUE(start_sipp(sipp_, "dialogs/" + scenario, sipp_port, "127.0.0.1:" + std::to_string(port()),
                           {"-s", "callee", "-trace_msg", "-message_file", dir_.file("messages.log")},
                           dir_.file("sipp.log")));
  }

  // The new call, rung and answered 200.
  Event answered_call() {
    // ASSERT macros need a void function, so a missing INVITE is reported with EXPECT and handed
    // back as null. Callers must test the result before they use its ids.
    Event invite = wait_for(EXOSIP_CALL_INVITE, 5000);
    EXPECT_TRUE(invite) << sipp_.log();
    if (!invite) return nullptr;
    EXPECT_GT(invite->cid, 0);
    EXPECT_GT(invite->did, 0);
    EXPECT_EQ(0, answer(invite->tid, 180));
    EXPECT_EQ(0, answer(invite->tid, 200, true));
    return invite;
  }

  // Our in-dialog answer to the next request of the peer, which must be `method`.
  void answer_request(const char* method, int status) {
    Event request = wait_for(EXOSIP_CALL_MESSAGE_NEW, 5000);
    ASSERT_TRUE(request) << sipp_.log();
    EXPECT_STREQ(method, request->request->sip_method);
    EXPECT_EQ(0, answer(request->tid, status));
  }

  // The event shows that our side saw the call end; sipp's exit status then shows that the peer
  // got all it expected, our answer to its BYE included.
  void expect_closed_by_peer(int cid) {
    Event closed = wait_for(EXOSIP_CALL_CLOSED, 8000);
    ASSERT_TRUE(closed) << sipp_.log();
    EXPECT_EQ(cid, closed->cid);
    EXPECT_EQ(0, sipp_.wait(5000)) << sipp_.log() << messages();
  }

  std::string messages() const { return testing_support::read_file(dir_.file("messages.log")); }

  // Counts only lines that begin with the text: "SIP/2.0 200 OK" matches a status line, but not a
  // header such as "Via: SIP/2.0/UDP".
  int messages_starting_with(const std::string& start) const {
    std::ifstream in(dir_.file("messages.log"));
    std::string line;
    int count = 0;
    while (std::getline(in, line)) count += line.rfind(start, 0) == 0 ? 1 : 0;
    return count;
  }

  // Declared before sipp_ and so destroyed after it, as the process writes its logs here.
  TempDir dir_{"exosip-incoming"};
  PeerProcess sipp_;
};

TEST_F(IncomingCallTest, OurOkGoesAgainUntilTheLateAck) {
  start("uac_late_ack.xml");
  Event invite = answered_call();
  ASSERT_TRUE(invite);
  Event ack = wait_for(EXOSIP_CALL_ACK, 5000);
  ASSERT_TRUE(ack) << sipp_.log();
  EXPECT_EQ(invite->did, ack->did);
  EXPECT_TRUE(ack->ack != nullptr);
  // Must come before the count below: it waits for sipp to exit, so the log then holds the whole
  // exchange.
  expect_closed_by_peer(invite->cid);
  // Sent at 0, 0.5 and 1.5 s before the ACK at 2.5 s (the next would go at 3.5 s).
  EXPECT_GE(messages_starting_with("SIP/2.0 200 OK"), 3 + 1);  // and the 200 to the BYE
}

TEST_F(IncomingCallTest, CallerCancelsWhileRinging) {
  start("uac_cancel.xml");
  Event invite = wait_for(EXOSIP_CALL_INVITE, 5000);
  ASSERT_TRUE(invite) << sipp_.log();
  EXPECT_EQ(0, answer(invite->tid, 180));
  Event cancelled = wait_for(EXOSIP_CALL_CANCELLED, 5000);
  ASSERT_TRUE(cancelled) << sipp_.log();
  EXPECT_EQ(invite->cid, cancelled->cid);
  EXPECT_EQ(0, sipp_.wait(5000)) << sipp_.log();
  // Too late now: the INVITE has its final answer.
  EXPECT_NE(0, answer(invite->tid, 200, true));
}

TEST_F(IncomingCallTest, RequestsWithinTheDialogBothWays) {
  start("uac_dialog.xml");
  Event invite = answered_call();
  ASSERT_TRUE(invite);
  // Takes the ACK of the first 200, so that the wait after the re-INVITE is met by the ACK of the
  // second.
  ASSERT_TRUE(wait_for(EXOSIP_CALL_ACK, 5000));

  Event reinvite = wait_for(EXOSIP_CALL_REINVITE, 5000);
  ASSERT_TRUE(reinvite) << sipp_.log();
  EXPECT_EQ(invite->did, reinvite->did);
  EXPECT_EQ(0, answer(reinvite->tid, 200, true));
  ASSERT_TRUE(wait_for(EXOSIP_CALL_ACK, 5000)) << sipp_.log();

  ASSERT_GT(send_in_dialog(invite->did, "INVITE"), 0);
  Event answered = wait_for(EXOSIP_CALL_ANSWERED, 5000);
  ASSERT_TRUE(answered) << sipp_.log();
  EXPECT_EQ(0, send_ack(answered->did));

  // INFO and REFER answers arrive as the same event type, so each is awaited before the next
  // request goes out; 200 and 202 tell them apart.
  ASSERT_GT(send_in_dialog(invite->did, "INFO"), 0);
  EXPECT_EQ(200, status_of(wait_for(EXOSIP_CALL_MESSAGE_ANSWERED, 5000)));
  ASSERT_GT(send_in_dialog(invite->did, "REFER"), 0);
  EXPECT_EQ(202, status_of(wait_for(EXOSIP_CALL_MESSAGE_ANSWERED, 5000)));
  answer_request("INFO", 200);
  answer_request("REFER", 202);
  // answer_request keeps its event to itself, so the REFER's target is asked of the stack by
  // dialog.
  char refer_to[128];
  EXPECT_EQ(0, locked([&] { return eXosip_call_get_referto(invite->did, refer_to, sizeof refer_to); }));
  EXPECT_STREQ("<sip:carol@127.0.0.1>", refer_to);

  expect_closed_by_peer(invite->cid);
}

TEST_F(IncomingCallTest, ACallStillUnansweredWhenTheStackQuitsIsRefused) {
  const int sipp_port = testing_support::free_udp_port();
  ASSERT_TRUE(start_sipp(sipp_, "calls/uac_refused_going_down.xml", sipp_port, "127.0.0.1:" + std::to_string(port()),
                         {"-trace_msg", "-message_file", dir_.file("messages.log")}, dir_.file("sipp.log")));
  ASSERT_TRUE(wait_for(EXOSIP_CALL_INVITE, 5000)) << sipp_.log();
  eXosip_quit();
  EXPECT_EQ(0, sipp_.wait(5000)) << sipp_.log() << messages();
  // Exactly one, so a 503 sent twice fails as well.
  EXPECT_EQ(1, messages_starting_with("SIP/2.0 503 "));
}

TEST_F(IncomingCallTest, RepeatedInviteMakesNoSecondCall) {
  // Set before the caller starts, so that it already holds when the INVITE arrives.
  const int no_101 = 1;
  eXosip_set_option(EXOSIP_OPT_DONT_SEND_101, &no_101);
  start("uac_repeated_invite.xml");
  Event invite = wait_for(EXOSIP_CALL_INVITE, 5000);
  ASSERT_TRUE(invite) << sipp_.log();
  EXPECT_FALSE(wait_for(EXOSIP_CALL_INVITE, 300)) << "the repeated INVITE made a call";
  EXPECT_EQ(0, answer(invite->tid, 200, true));
  Event ack = wait_for(EXOSIP_CALL_ACK, 5000);
  ASSERT_TRUE(ack) << sipp_.log();
  EXPECT_EQ(invite->cid, ack->cid);
  expect_closed_by_peer(invite->cid);
  const int send_101 = 0;
  eXosip_set_option(EXOSIP_OPT_DONT_SEND_101, &send_101);
}

}  // namespace
}  // namespace exosip_test
