// Registrations against sipp registrars: digest checked by sipp (with and without qop), the
// 423 retry and the refresh before expiry.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "stack_fixture.h"
#include "trace_capture.h"

namespace exosip_test {
namespace {

using testing_support::PeerProcess;
using testing_support::TempDir;

// Each test starts sipp as the registrar first and registers with it afterwards. sipp's exit code
// then tells whether its side of the scenario went as written.
class SippRegistrationTest : public StackTest {
 protected:
  int start_registration(int sipp_port, int expires) {
    const std::string proxy = "sip:127.0.0.1:" + std::to_string(sipp_port);
    return locked([&] {
      osip_message_t* reg = nullptr;
      // The Contact is given here and names the stack's own listening port. As the build and the
      // send share one lock, nothing else can use the registration in between.
      const int rid = eXosip_register_build_initial_register("sip:1001@127.0.0.1", proxy.c_str(),
                                                             contact_uri("1001").c_str(), expires, &reg);
      if (rid > 0 && eXosip_register_send_register(rid, reg) != 0) return -1;
      return rid;
    });
  }

  TempDir dir_{"exosip-sipp"};
  PeerProcess sipp_;
};

// The parameter is the text given to sipp under the key "qop": empty, or a fragment with its own
// leading comma.
class VerifyAuthTest : public SippRegistrationTest, public ::testing::WithParamInterface<const char*> {};

// The digest's response is masked in the trace of the sent REGISTER; the rest of the line stays.
void expect_response_masked(const std::string& traced) {
  const size_t start = traced.find("\nAuthorization: Digest ");
  ASSERT_NE(std::string::npos, start) << traced;
  const std::string line = traced.substr(start + 1, traced.find("\r\n", start + 1) - start - 1);
  EXPECT_NE(std::string::npos, line.find("username=\"1001\"")) << line;
  EXPECT_NE(std::string::npos, line.find("response=\"" + std::string(32, '*') + "\"")) << line;
}

TEST_P(VerifyAuthTest, SippAcceptsOurDigest) {
  TraceCapture trace;
  const int sipp_port = testing_support::free_udp_port();
  ASSERT_TRUE(start_sipp(sipp_, "uas_verifyauth.xml", sipp_port, "",
                         {"-key", "user", "1001", "-key", "password", "s3cret", "-key", "qop", GetParam()},
                         dir_.file("sipp.log")));
  const int rid = start_registration(sipp_port, 300);
  ASSERT_GT(rid, 0);
  Event challenge = wait_for(EXOSIP_REGISTRATION_FAILURE, 5000);
  ASSERT_EQ(401, status_of(challenge));
  eXosip_add_authentication_info("1001", "1001", "s3cret", nullptr, "sipp.test");
  ASSERT_EQ(0, locked([&] { return eXosip_default_action(challenge.get()); }));
  eXosip_clear_authentication_info();
  Event ok = wait_for(EXOSIP_REGISTRATION_SUCCESS, 5000);
  ASSERT_TRUE(ok) << sipp_.log();
  EXPECT_EQ(200, status_of(ok));
  EXPECT_EQ(0, sipp_.wait(5000)) << sipp_.log();
  expect_response_masked(trace.text());
}

// Test names may not hold commas, spaces or quotes, so the names come from whether the string has
// a first character.
INSTANTIATE_TEST_SUITE_P(Qop, VerifyAuthTest, ::testing::Values("", ", qop=\"auth\""),
                         [](const auto& info) { return info.param[0] ? "QopAuth" : "NoQop"; });

TEST_F(SippRegistrationTest, RetriesIntervalTooBriefAndRefreshesBeforeExpiry) {
  const int sipp_port = testing_support::free_udp_port();
  ASSERT_TRUE(start_sipp(sipp_, "registrar_short_expiry.xml", sipp_port, "", {}, dir_.file("sipp.log")));
  // Asks for 1 s, shorter than the registrar accepts, to provoke the 423.
  const int rid = start_registration(sipp_port, 1);
  ASSERT_GT(rid, 0);

  // The 423 is retried by the stack with Min-Expires; no failure reaches the caller.
  Event first = next_event(5000);
  // next_event takes whatever comes first, so a failure reported to the caller would be caught by
  // the type check; wait_for would have dropped it.
  ASSERT_TRUE(first) << sipp_.log();
  ASSERT_EQ(EXOSIP_REGISTRATION_SUCCESS, first->type) << status_of(first);
  // The accepted request asks for 3 s and not for the original 1 s, so it is the retry.
  EXPECT_EQ("3", header_value(first->request, "expires"));
  const auto granted_at = std::chrono::steady_clock::now();

  Event refreshed = next_event(5000);
  ASSERT_TRUE(refreshed) << sipp_.log();
  ASSERT_EQ(EXOSIP_REGISTRATION_SUCCESS, refreshed->type);
  // The clock started when the grant was seen, so a refresh under 3 s later falls within the
  // granted time.
  EXPECT_LT(std::chrono::steady_clock::now() - granted_at, std::chrono::seconds(3));
  EXPECT_EQ(rid, refreshed->rid);
  EXPECT_GT(osip_atoi(refreshed->request->cseq->number), osip_atoi(first->request->cseq->number));
  EXPECT_EQ(0, sipp_.wait(5000)) << sipp_.log();
}

}  // namespace
}  // namespace exosip_test
