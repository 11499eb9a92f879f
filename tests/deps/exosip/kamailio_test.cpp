// Against a real registrar and proxy (kamailio) with digest authentication: registrations, and a
// MESSAGE through the proxy. Its challenge carries no qop; digest with qop=auth is checked
// against sipp's verifyauth.
#include <gtest/gtest.h>

#include "stack_fixture.h"
#include "testing/support/kamailio.h"

namespace exosip_test {
namespace {

class KamailioTest : public StackTest {
 protected:
  // The stack comes up first, then kamailio. A failed start ends the test with kamailio's log as
  // the message.
  void SetUp() override {
    StackTest::SetUp();
    ASSERT_TRUE(kamailio_.start()) << kamailio_.log();
  }
  // Takes things down in the reverse order of SetUp. GoogleTest calls this even when SetUp failed,
  // so stop() can also run after a start() that did not succeed.
  void TearDown() override {
    StackTest::TearDown();
    kamailio_.stop();
  }

  // Returns the registration id, which is positive, or a value that is not when building or
  // sending failed. The user's address carries no port; the REGISTER goes to kamailio's address
  // through the proxy argument.
  int start_registration(const std::string& user, int expires) {
    const std::string from = "sip:" + user + "@127.0.0.1";
    const std::string proxy = "sip:" + kamailio_.address();
    return locked([&] {
      osip_message_t* reg = nullptr;
      const int rid = eXosip_register_build_initial_register(from.c_str(), proxy.c_str(), nullptr, expires, &reg);
      if (rid > 0 && eXosip_register_send_register(rid, reg) != 0) return -1;
      return rid;
    });
  }

  // Answers the challenge with the password, as the engine does.
  int authenticate(const Event& challenge, const char* user, const char* password) {
    // The credentials must be in place before the default action, which computes the digest and
    // sends the retry. They are cleared right after, so each challenge needs its own call and a
    // password cannot leak into the next step.
    eXosip_add_authentication_info(user, user, password, nullptr, "127.0.0.1");
    const int result = locked([&] { return eXosip_default_action(challenge.get()); });
    eXosip_clear_authentication_info();
    return result;
  }

  testing_support::Kamailio kamailio_;
};

TEST_F(KamailioTest, DigestChallengeThenSuccessThenRemoval) {
  const int rid = start_registration("1001", 300);
  ASSERT_GT(rid, 0);
  Event challenge = wait_for(EXOSIP_REGISTRATION_FAILURE, 5000);
  ASSERT_TRUE(challenge);
  EXPECT_EQ(401, status_of(challenge));
  EXPECT_EQ(rid, challenge->rid);
  ASSERT_EQ(0, authenticate(challenge, "1001", "pw1001"));

  Event ok = wait_for(EXOSIP_REGISTRATION_SUCCESS, 5000);
  ASSERT_TRUE(ok) << kamailio_.log();
  EXPECT_EQ(200, status_of(ok));
  EXPECT_EQ(rid, ok->rid);
  osip_authorization_t* credentials = nullptr;
  osip_message_get_authorization(ok->request, 0, &credentials);
  EXPECT_NE(nullptr, credentials) << "the accepted REGISTER carried the digest";
  // The retry is a copy of the challenged REGISTER with the next CSeq.
  EXPECT_EQ(osip_atoi(challenge->request->cseq->number) + 1, osip_atoi(ok->request->cseq->number));
  EXPECT_STREQ(challenge->request->call_id->number, ok->request->call_id->number);

  // Removal: expires 0, challenged again by kamailio, then accepted.
  ASSERT_EQ(0, locked([&] {
    osip_message_t* reg = nullptr;
    int err = eXosip_register_build_register(rid, 0, &reg);
    return err != 0 ? err : eXosip_register_send_register(rid, reg);
  }));
  // Takes whatever event comes next instead of waiting for one type, since both a new challenge
  // and a direct success are accepted here. After a challenge, removal is replaced by the event of
  // the retry.
  Event removal = next_event(5000);
  ASSERT_TRUE(removal);
  if (removal->type == EXOSIP_REGISTRATION_FAILURE) {
    ASSERT_EQ(401, status_of(removal));
    ASSERT_EQ(0, authenticate(removal, "1001", "pw1001"));
    removal = wait_for(EXOSIP_REGISTRATION_SUCCESS, 5000);
  }
  ASSERT_TRUE(removal);
  EXPECT_EQ(EXOSIP_REGISTRATION_SUCCESS, removal->type);
  // Checks the request that was accepted, so a success left over from the first registration,
  // which asked for 300, would not pass.
  EXPECT_EQ("0", header_value(removal->request, "expires"));
}

TEST_F(KamailioTest, WrongPasswordEndsInFailureWithRegistrarStatus) {
  const int rid = start_registration("1002", 300);
  ASSERT_GT(rid, 0);
  Event challenge = wait_for(EXOSIP_REGISTRATION_FAILURE, 5000);
  ASSERT_TRUE(challenge);
  ASSERT_EQ(0, authenticate(challenge, "1002", "not-the-password"));
  Event refused = wait_for(EXOSIP_REGISTRATION_FAILURE, 5000);
  ASSERT_TRUE(refused);
  EXPECT_EQ(rid, refused->rid);
  EXPECT_EQ(401, status_of(refused)) << "the registrar's own status";
  osip_authorization_t* credentials = nullptr;
  osip_message_get_authorization(refused->request, 0, &credentials);
  // The credentials show that this failure belongs to the retry and is not the first challenge
  // reported twice, as both have status 401.
  EXPECT_NE(nullptr, credentials);
}

TEST_F(KamailioTest, MessageThroughTheProxyReachesTheRegisteredUser) {
  // Register ourselves as 1001, then send 1001 a MESSAGE through the proxy: it comes back to us.
  ASSERT_GT(start_registration("1001", 300), 0);
  Event challenge = wait_for(EXOSIP_REGISTRATION_FAILURE, 5000);
  ASSERT_TRUE(challenge);
  ASSERT_EQ(0, authenticate(challenge, "1001", "pw1001"));
  ASSERT_TRUE(wait_for(EXOSIP_REGISTRATION_SUCCESS, 5000));

  const std::string proxy = "sip:" + kamailio_.address();
  // The lambda returns the build error or the result of the send, and only a positive result
  // counts as sent.
  ASSERT_GT(locked([&] {
    osip_message_t* message = nullptr;
    int err = eXosip_message_build_request(&message, "MESSAGE", "sip:1001@127.0.0.1", "sip:1001@127.0.0.1",
                                           proxy.c_str());
    if (err != 0) return err;
    osip_message_set_content_type(message, "text/plain");
    osip_message_set_body(message, "ni hao", 6);
    return eXosip_message_send_request(message);
  }), 0);
  Event proxy_challenge = wait_for(EXOSIP_MESSAGE_REQUESTFAILURE, 5000);
  // A proxy challenges with 407 where the registrar used 401, and the retry answers in
  // Proxy-Authorization instead of Authorization.
  ASSERT_EQ(407, status_of(proxy_challenge));
  ASSERT_EQ(0, authenticate(proxy_challenge, "1001", "pw1001"));

  Event incoming = wait_for(EXOSIP_MESSAGE_NEW, 5000);
  ASSERT_TRUE(incoming) << kamailio_.log();
  osip_body_t* body = nullptr;
  osip_message_get_body(incoming->request, 0, &body);
  ASSERT_NE(nullptr, body);
  EXPECT_EQ("ni hao", std::string(body->body, body->length));
  // The stack is sender and receiver at once. Its own outgoing request gets its final answer only
  // after this 200 has gone back through kamailio, so this must come before the wait for the
  // answered event.
  ASSERT_EQ(0, locked([&] { return eXosip_message_send_answer(incoming->tid, 200, nullptr); }));

  Event answered = wait_for(EXOSIP_MESSAGE_ANSWERED, 5000);
  ASSERT_TRUE(answered);
  EXPECT_EQ(200, status_of(answered));
  osip_proxy_authorization_t* credentials = nullptr;
  osip_message_get_proxy_authorization(answered->request, 0, &credentials);
  EXPECT_NE(nullptr, credentials);
  // The retry takes the next CSeq, as with REGISTER: a challenged request with number n is
  // answered under n + 1.
  EXPECT_EQ(osip_atoi(proxy_challenge->request->cseq->number) + 1, osip_atoi(answered->request->cseq->number));
}

}  // namespace
}  // namespace exosip_test
