// Registration rules checked against a registrar that is a plain socket.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "raw_registrar_test.h"

namespace exosip_test {
namespace {

std::string call_id_of(const std::string& request) { return header_line(request, "Call-ID"); }

// Skips the six characters of "CSeq: ", and atoi stops at the space before the method, so "CSeq: 7
// REGISTER" gives 7. The header must be present: substr(6) throws on the empty string that
// header_line returns otherwise.
int cseq_of(const std::string& request) { return atoi(header_line(request, "CSeq").substr(6).c_str()); }

// Lets a test play the registrar step by step: send_register returns the REGISTER as text, and
// challenge turns that text into a 401 and waits until the stack reports it.
class RegistrationUnitTest : public RawRegistrarTest {
 protected:
  // A 401 to request carrying challenge_params, returned as the failure event.
  Event challenge(const std::string& request, const std::string& challenge_params) {
    registrar_.send_to(port(), answer_for(request, "401 Unauthorized",
                                          "WWW-Authenticate: Digest " + challenge_params + "\r\n"));
    return wait_for(EXOSIP_REGISTRATION_FAILURE, 2000);
  }
};

TEST_F(RegistrationUnitTest, SecondFirstRegisterOfAnAddressKeepsItsCallIdUnderANewRid) {
  int first_rid = 0;
  const std::string first = send_register(&first_rid);
  registrar_.send_to(port(), answer_for(first, "200 OK"));
  ASSERT_TRUE(wait_for(EXOSIP_REGISTRATION_SUCCESS, 2000));
  // A rid of 0 makes send_register build an initial REGISTER again, for the same address and
  // registrar as before.
  int second_rid = 0;
  const std::string second = send_register(&second_rid);
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first_rid, second_rid);
  EXPECT_EQ(call_id_of(first), call_id_of(second));
  // The Call-ID is shared, so the CSeq has to keep rising for a registrar to tell the newer
  // request from the older.
  EXPECT_GT(cseq_of(second), cseq_of(first));
  // The old rid is gone.
  osip_message_t* reg = nullptr;
  EXPECT_NE(0, locked([&] { return eXosip_register_build_register(first_rid, 60, &reg); }));
}

TEST_F(RegistrationUnitTest, NoNextRegisterWhileOneIsUnanswered) {
  int rid = 0;
  // The request is read but left unanswered, which keeps its transaction open for the next check.
  ASSERT_FALSE(send_register(&rid).empty());
  osip_message_t* reg = nullptr;
  EXPECT_EQ(OSIP_WRONG_STATE, locked([&] { return eXosip_register_build_register(rid, 60, &reg); }));
  EXPECT_EQ(nullptr, reg);
}

// Every Contact header line of a request, in order.
std::vector<std::string> contact_lines(const std::string& request) {
  std::vector<std::string> lines;
  for (size_t at = request.find("\r\nContact:"); at != std::string::npos; at = request.find("\r\nContact:", at + 2))
    lines.push_back(request.substr(at + 2, request.find("\r\n", at + 2) - at - 2));
  return lines;
}

// A REGISTER from a new contact that also removes the old binding (a Contact with expires=0):
// its challenged retry removes it too; once the registrar took it, the refresh binds only the
// new contact, where a copy of the old request would bind the old one again.
TEST_F(RegistrationUnitTest, OldBindingIsRemovedWithItsRegisterAndNotRefreshedAfterIt) {
  int rid = 0;
  const bool sent = locked([&] {
    osip_message_t* reg = nullptr;
    rid = eXosip_register_build_initial_register("sip:1001@127.0.0.1", registrar_uri().c_str(),
                                                 "<sip:1001@127.0.0.3:5070>", 60, &reg);
    osip_message_set_contact(reg, "<sip:1001@127.0.0.2:5070>;expires=0");
    return rid > 0 && eXosip_register_send_register(rid, reg) == 0;
  });
  ASSERT_TRUE(sent);
  const std::string request = registrar_.receive(2000);
  EXPECT_EQ((std::vector<std::string>{"Contact: <sip:1001@127.0.0.3:5070>", "Contact: <sip:1001@127.0.0.2:5070>;expires=0"}),
            contact_lines(request))
      << request;

  Event failure = challenge(request, "realm=\"r1\", nonce=\"n1\"");
  ASSERT_TRUE(failure);
  eXosip_add_authentication_info("1001", "1001", "secret", nullptr, "r1");
  locked([&] { return eXosip_default_action(failure.get()); });
  eXosip_clear_authentication_info();
  const std::string retry = registrar_.receive(2000);
  EXPECT_EQ(contact_lines(request), contact_lines(retry)) << retry;

  registrar_.send_to(port(), answer_for(retry, "200 OK", "Contact: <sip:1001@127.0.0.3:5070>;expires=60\r\n"));
  ASSERT_TRUE(wait_for(EXOSIP_REGISTRATION_SUCCESS, 2000));
  const std::string refresh = send_register(&rid);
  EXPECT_EQ((std::vector<std::string>{"Contact: <sip:1001@127.0.0.3:5070>"}), contact_lines(refresh)) << refresh;
}

// One challenge, the realm of the credentials held against it, and whether the stack should send a
// retry.
struct ChallengeCase {
  const char* name;
  const char* params;
  const char* realm_known;  // realm of the credentials the caller holds
  bool answered;
};

class ChallengeTest : public RegistrationUnitTest, public ::testing::WithParamInterface<ChallengeCase> {};

TEST_P(ChallengeTest, IsAnsweredOnlyWithMatchingCredentialsAndAlgorithm) {
  int rid = 0;
  const std::string request = send_register(&rid);
  Event failure = challenge(request, GetParam().params);
  ASSERT_TRUE(failure);
  // Credentials are added after the 401 has been reported, because it is eXosip_default_action
  // that looks for them.
  eXosip_add_authentication_info("1001", "1001", "secret", nullptr, GetParam().realm_known);
  const int result = locked([&] { return eXosip_default_action(failure.get()); });
  eXosip_clear_authentication_info();
  // An expected retry gets 2 s and returns as soon as it arrives. Expected silence costs the whole
  // wait, so that is kept to 300 ms.
  const std::string retry = registrar_.receive(GetParam().answered ? 2000 : 300);
  EXPECT_EQ(GetParam().answered, result == 0);
  EXPECT_EQ(GetParam().answered, !retry.empty());
  if (GetParam().answered) {
    EXPECT_NE("", header_line(retry, "Authorization"));
    // The retry is a new request of the same registration: one CSeq higher, same Call-ID.
    EXPECT_EQ(cseq_of(request) + 1, cseq_of(retry));
    EXPECT_EQ(call_id_of(request), call_id_of(retry));
  }
}

// An empty realm on the credentials matches whatever realm the challenge names. From a qop list
// "auth" is picked, while "auth-int" alone gets no answer, and neither does an algorithm the stack
// does not compute or a nonce holding an escaped quote (n\"1 on the wire).
INSTANTIATE_TEST_SUITE_P(
    Cases, ChallengeTest,
    ::testing::Values(ChallengeCase{"SameRealm", "realm=\"r1\", nonce=\"n1\"", "r1", true},
                      ChallengeCase{"AnyRealm", "realm=\"r1\", nonce=\"n1\"", "", true},
                      ChallengeCase{"OtherRealm", "realm=\"r1\", nonce=\"n1\"", "r2", false},
                      ChallengeCase{"QopAuthAmongOthers", "realm=\"r1\", nonce=\"n1\", qop=\"auth-int,auth\"", "r1", true},
                      ChallengeCase{"OnlyAuthInt", "realm=\"r1\", nonce=\"n1\", qop=\"auth-int\"", "r1", false},
                      ChallengeCase{"UnknownAlgorithm", "realm=\"r1\", nonce=\"n1\", algorithm=SHA-512-256", "r1", false},
                      ChallengeCase{"QuoteInNonce", "realm=\"r1\", nonce=\"n\\\"1\"", "r1", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace exosip_test
