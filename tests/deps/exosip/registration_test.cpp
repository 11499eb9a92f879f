// Registrations against a real registrar (kamailio) with digest authentication. Its challenge
// carries no qop; digest with qop=auth is checked against sipp's verifyauth.
#include <gtest/gtest.h>

#include "stack_fixture.h"
#include "testing/support/kamailio.h"

namespace exosip_test {
namespace {

// Runs a private kamailio beside the stack. A test sends a REGISTER without credentials through
// start_registration, waits for the 401 as a failure event and hands that event to authenticate,
// which sends the retry.
class RegistrationTest : public StackTest {
 protected:
  void SetUp() override {
    StackTest::SetUp();
    ASSERT_TRUE(kamailio_.start()) << kamailio_.log();
  }
  void TearDown() override {
    StackTest::TearDown();
    kamailio_.stop();
  }

  int start_registration(const std::string& user, int expires) {
    const std::string from = "sip:" + user + "@127.0.0.1";
    const std::string proxy = "sip:" + kamailio_.address();
    return locked([&] {
      osip_message_t* reg = nullptr;
      // A failed build hands back its non-positive code and a failed send becomes -1, so callers
      // need to check no more than rid > 0.
      const int rid = eXosip_register_build_initial_register(from.c_str(), proxy.c_str(), nullptr, expires, &reg);
      if (rid > 0 && eXosip_register_send_register(rid, reg) != 0) return -1;
      return rid;
    });
  }

  // Answers the challenge with the password, as the engine does.
  int authenticate(const Event& challenge, const char* user, const char* password) {
    eXosip_add_authentication_info(user, user, password, nullptr, "127.0.0.1");
    const int result = locked([&] { return eXosip_default_action(challenge.get()); });
    eXosip_clear_authentication_info();
    return result;
  }

  testing_support::Kamailio kamailio_;
};

TEST_F(RegistrationTest, DigestChallengeThenSuccessThenRemoval) {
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
  // The event carries the request that was answered, here the retry. The pointer stays null if
  // that request had no Authorization header.
  osip_authorization_t* credentials = nullptr;
  osip_message_get_authorization(ok->request, 0, &credentials);
  EXPECT_NE(nullptr, credentials) << "the accepted REGISTER carried the digest";

  // Removal: expires 0, challenged again by kamailio, then accepted.
  ASSERT_EQ(0, locked([&] {
    osip_message_t* reg = nullptr;
    int err = eXosip_register_build_register(rid, 0, &reg);
    return err != 0 ? err : eXosip_register_send_register(rid, reg);
  }));
  // Either outcome is allowed as the first event, so next_event is used: wait_for the success
  // would silently drop a 401 that has to be answered.
  Event removal = next_event(5000);
  ASSERT_TRUE(removal);
  if (removal->type == EXOSIP_REGISTRATION_FAILURE) {
    ASSERT_EQ(401, status_of(removal));
    ASSERT_EQ(0, authenticate(removal, "1001", "pw1001"));
    removal = wait_for(EXOSIP_REGISTRATION_SUCCESS, 5000);
  }
  ASSERT_TRUE(removal);
  EXPECT_EQ(EXOSIP_REGISTRATION_SUCCESS, removal->type);
  // Reading Expires from the accepted request ties this success to the removal, since the first
  // registration asked for 300.
  EXPECT_EQ("0", header_value(removal->request, "expires"));
}

TEST_F(RegistrationTest, WrongPasswordEndsInFailureWithRegistrarStatus) {
  const int rid = start_registration("1002", 300);
  ASSERT_GT(rid, 0);
  Event challenge = wait_for(EXOSIP_REGISTRATION_FAILURE, 5000);
  ASSERT_TRUE(challenge);
  // Zero here means that the retry was sent, not that the password was right; the registrar's
  // verdict comes as the next event.
  ASSERT_EQ(0, authenticate(challenge, "1002", "not-the-password"));
  Event refused = wait_for(EXOSIP_REGISTRATION_FAILURE, 5000);
  ASSERT_TRUE(refused);
  EXPECT_EQ(rid, refused->rid);
  EXPECT_EQ(401, status_of(refused)) << "the registrar's own status";
  // Both failures have status 401 and the same rid. The credentials in the refused request show
  // that this one answers the retry and not the first, bare REGISTER.
  osip_authorization_t* credentials = nullptr;
  osip_message_get_authorization(refused->request, 0, &credentials);
  EXPECT_NE(nullptr, credentials);
}

}  // namespace
}  // namespace exosip_test
