// A challenged request parked by the pump and retried with credentials, against a sipp UAS that
// checks the digest.
#include <gtest/gtest.h>

#include <eXosip2/eXosip.h>

#include "tests/SipEngine/sal/sal_peer.h"

namespace {

// Sends an out-of-dialog MESSAGE for op, remembered by its Call-ID as the text domain does.
void send_message(SalOp* op, int uas_port) {
  std::string to = "sip:sipp@127.0.0.1:" + std::to_string(uas_port);
  osip_message_t* message = nullptr;
  eXosip_lock();
  ASSERT_EQ(eXosip_message_build_request(&message, "MESSAGE", to.c_str(), "sip:1001@127.0.0.1", nullptr), 0);
  osip_message_set_content_type(message, "text/plain");
  osip_message_set_body(message, "hello", 5);
  osip_call_id_clone(osip_message_get_call_id(message), &op->call_id);
  op->context->other_requests = bctbx_list_append(op->context->other_requests, op);
  EXPECT_GT(eXosip_message_send_request(message), 0);
  eXosip_unlock();
}

SalCredentials credentials(const char* password) {
  SalCredentials c;
  c.username = "1001";
  c.password = password;
  c.realm = "spine.test";
  return c;
}

TEST(SalAuthentication, ParkedChallengeIsRetriedWithCredentials) {
  SalPeer peer;
  int uas = peer.start_sipp_uas("uas_message_challenge.xml", {"-key", "user", "1001", "-key", "password", "pw1001"});
  ASSERT_GT(uas, 0) << peer.sipp_log();
  SalOp* op = sal_op_create(peer.context());
  send_message(op, uas);
  peer.pump_for(1000);

  // Parked: the op waits once, with the challenge's realm and the From user.
  ASSERT_EQ(peer.record().auth_requests, std::vector<std::string>{"spine.test 1001"}) << peer.sipp_log();
  bctbx_list_t* pending = sal_context_pending_auths(peer.context());
  ASSERT_EQ(bctbx_list_size(pending), 1u);
  EXPECT_EQ(pending->data, op);
  bctbx_list_free(pending);
  char* realm = nullptr;
  char* user = nullptr;
  ASSERT_EQ(sal_op_get_auth_request(op, &realm, &user), 0);
  EXPECT_STREQ(realm, "spine.test");
  EXPECT_STREQ(user, "1001");
  osip_free(realm);
  osip_free(user);

  SalCredentials c = credentials("pw1001");
  EXPECT_EQ(sal_op_authenticate(op, &c), 0);
  EXPECT_EQ(peer.pump_until_uas_ends(), 0) << peer.sipp_log();
  EXPECT_EQ(sal_context_pending_auths(peer.context()), nullptr);
  EXPECT_EQ(sal_op_get_auth_request(op, &realm, &user), -1);
  EXPECT_EQ(sal_op_authenticate(op, &c), -1);
  sal_op_dispose(op);
}

// The core answers a challenge from inside auth_requested when it holds the credentials; the
// peer takes the right password only.
class SalAuthenticationInCallback : public ::testing::TestWithParam<const char*> {};

TEST_P(SalAuthenticationInCallback, PeerJudgesTheDigest) {
  const bool right = std::string(GetParam()) == "pw1001";
  SalPeer peer;
  int uas = peer.start_sipp_uas("uas_message_challenge.xml", {"-key", "user", "1001", "-key", "password", "pw1001"});
  ASSERT_GT(uas, 0);
  SalCredentials c = credentials(GetParam());
  peer.record().on_auth_requested = [&c](SalOp* op) { EXPECT_EQ(sal_op_authenticate(op, &c), 0); };
  SalOp* op = sal_op_create(peer.context());
  send_message(op, uas);
  int code = peer.pump_until_uas_ends();
  EXPECT_EQ(code == 0, right) << peer.sipp_log();
  EXPECT_EQ(peer.record().auth_requests.size(), 1u);
  EXPECT_EQ(sal_context_pending_auths(peer.context()), nullptr);
  sal_op_dispose(op);
}

INSTANTIATE_TEST_SUITE_P(Passwords, SalAuthenticationInCallback, ::testing::Values("pw1001", "wrong"));

}  // namespace
