// Our calls to a sipp callee: answered and ended by our BYE, refused, challenged (INVITE and
// BYE), redirected, retried after 422, and cancelled (before the answer and across it).
#include <gtest/gtest.h>

#include "call_driver.h"

namespace exosip_test {
namespace {

using testing_support::PeerProcess;
using testing_support::TempDir;
using Types = std::vector<eXosip_event_type_t>;

class OutgoingCallTest : public StackTest {
 protected:
  void start(const std::string& scenario, const std::vector<std::string>& keys = {}) {
    sipp_port_ = testing_support::free_udp_port();
    ASSERT_TRUE(start_sipp(sipp_, "dialogs/" + scenario, sipp_port_, "", keys, dir_.file("sipp.log")));
  }

  // The call up to its 2xx, which we ACK; returns the dialog.
  int answered_and_acked(const Types& expected_before) {
    Event answered;
    Types seen = events_until(EXOSIP_CALL_ANSWERED, 8000, &answered);
    EXPECT_TRUE(answered) << sipp_.log();
    if (!answered) return -1;
    seen.pop_back();
    EXPECT_EQ(expected_before, seen);
    EXPECT_EQ(cid_, answered->cid);
    EXPECT_GT(answered->did, 0);
    EXPECT_EQ(0, send_ack(answered->did));
    return answered->did;
  }

  void hang_up_and_expect_peer_done(int did) {
    EXPECT_EQ(0, locked([&] { return eXosip_call_terminate(cid_, did); }));
    EXPECT_EQ(0, sipp_.wait(8000)) << sipp_.log();
  }

  // A failure answer, then the stack's default action on it.
  void default_action_on(eXosip_event_type_t type, int status) {
    Event failure = wait_for(type, 5000);
    ASSERT_TRUE(failure) << sipp_.log();
    EXPECT_EQ(status, status_of(failure));
    EXPECT_EQ(cid_, failure->cid);
    EXPECT_EQ(0, locked([&] { return eXosip_default_action(failure.get()); }));
  }

  TempDir dir_{"exosip-calls"};
  PeerProcess sipp_;
  int sipp_port_ = -1;
  int cid_ = -1;
};

TEST_F(OutgoingCallTest, RingsAnswersAndEndsWithOurBye) {
  start("uas_answer.xml");
  cid_ = place_call(sipp_port_);
  ASSERT_GT(cid_, 0);
  const int did = answered_and_acked({EXOSIP_CALL_PROCEEDING, EXOSIP_CALL_RINGING});
  hang_up_and_expect_peer_done(did);
  Event bye_answer = wait_for(EXOSIP_CALL_MESSAGE_ANSWERED, 2000);
  ASSERT_TRUE(bye_answer);
  EXPECT_STREQ("BYE", bye_answer->request->sip_method);
}

TEST_F(OutgoingCallTest, BusyIsARequestFailure) {
  start("uas_busy.xml");
  cid_ = place_call(sipp_port_);
  Event failure;
  const Types seen = events_until(EXOSIP_CALL_REQUESTFAILURE, 5000, &failure);
  ASSERT_TRUE(failure) << sipp_.log();
  EXPECT_EQ(Types{EXOSIP_CALL_REQUESTFAILURE}, seen);
  EXPECT_EQ(486, status_of(failure));
  EXPECT_EQ(0, sipp_.wait(5000)) << sipp_.log();  // our ACK reached it
}

TEST_F(OutgoingCallTest, ChallengesOnInviteAndByeAreAnswered) {
  start("uas_challenge.xml");
  cid_ = place_call(sipp_port_);
  // As the engine does: credentials given for the one default action, then cleared.
  eXosip_add_authentication_info("caller", "caller", "secret", nullptr, "sipp.test");
  default_action_on(EXOSIP_CALL_REQUESTFAILURE, 407);
  eXosip_clear_authentication_info();
  const int did = answered_and_acked({});
  // The stack answers the BYE's challenge itself, with the credentials its INVITE used: the
  // call is no longer the caller's.
  hang_up_and_expect_peer_done(did);
}

TEST_F(OutgoingCallTest, RedirectionIsFollowed) {
  start("uas_redirect.xml");
  cid_ = place_call(sipp_port_);
  default_action_on(EXOSIP_CALL_REDIRECTED, 302);
  hang_up_and_expect_peer_done(answered_and_acked({}));
}

TEST_F(OutgoingCallTest, SessionIntervalTooSmallIsRetriedWithTheLargerOne) {
  start("uas_session_timer.xml");
  cid_ = place_call(sipp_port_);
  default_action_on(EXOSIP_CALL_REQUESTFAILURE, 422);
  hang_up_and_expect_peer_done(answered_and_acked({}));
}

class CancelTest : public OutgoingCallTest, public ::testing::WithParamInterface<const char*> {};

// Ended while ringing: whether the callee takes the CANCEL or its 2xx crosses it, the callee
// sees the call end cleanly (487 ACKed, or ACK then BYE), and the caller hears of no answer.
TEST_P(CancelTest, EndsCleanlyWithoutAnAnswer) {
  start(GetParam());
  cid_ = place_call(sipp_port_);
  ASSERT_TRUE(wait_for(EXOSIP_CALL_RINGING, 5000)) << sipp_.log();
  EXPECT_EQ(0, locked([&] { return eXosip_call_terminate(cid_, 0); }));
  EXPECT_EQ(0, sipp_.wait(8000)) << sipp_.log();
  const Types after = events_until(EXOSIP_CALL_ANSWERED, 300, nullptr);
  for (const auto type : after) EXPECT_NE(EXOSIP_CALL_ANSWERED, type);
}

INSTANTIATE_TEST_SUITE_P(Cancel, CancelTest, ::testing::Values("uas_cancel.xml", "uas_cancel_crossing.xml"),
                         [](const auto& info) { return info.index == 0 ? "BeforeTheAnswer" : "CrossingThe200"; });

}  // namespace
}  // namespace exosip_test
