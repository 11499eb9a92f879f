// Digest responses against known answers (RFC 2617 3.5, and values computed apart with Python's
// hashlib).
#include <gtest/gtest.h>

#include "digest.h"

namespace {

using exosip::DigestChallenge;
using exosip::DigestInput;

struct DigestCase {
  const char* name;
  // Filled by position: realm, nonce, opaque, then whether the server offered qop=auth.
  DigestChallenge challenge;
  DigestInput input;
  const char* expected;
};

class DigestTest : public ::testing::TestWithParam<DigestCase> {};

TEST_P(DigestTest, ResponseMatchesTheKnownAnswer) {
  EXPECT_EQ(GetParam().expected, exosip::digest_response(GetParam().challenge, GetParam().input));
}

// Cases that log in with a password pass an empty ha1, and cases without qop pass an empty cnonce.
DigestInput input(const char* user, const char* password, const char* ha1, const char* method, const char* uri,
                  const char* cnonce) {
  DigestInput in;
  in.username = user;
  in.password = password;
  in.ha1 = ha1;
  in.method = method;
  in.uri = uri;
  in.cnonce = cnonce;
  return in;
}

// Without qop the response is MD5(HA1:nonce:HA2), where HA1 is the MD5 of user:realm:password and
// HA2 that of method:uri; qop=auth puts nc, cnonce and qop between nonce and HA2. PrecomputedHa1
// expects the same value as NoQop although its password is wrong, so a given ha1 must win over the
// password.
INSTANTIATE_TEST_SUITE_P(
    KnownAnswers, DigestTest,
    ::testing::Values(
        DigestCase{"Rfc2617QopAuth", {"testrealm@host.com", "dcd98b7102dd2f0e8b11d0f600bfb0c093", "", true},
                   input("Mufasa", "Circle Of Life", "", "GET", "/dir/index.html", "0a4f113b"),
                   "6629fae49393a05397450978507c4ef1"},
        DigestCase{"NoQop", {"127.0.0.1", "abcdef", "", false},
                   input("1001", "pw1001", "", "REGISTER", "sip:127.0.0.1:5060", ""),
                   "0a44714633f5d2b5757f8b901d986711"},
        DigestCase{"PrecomputedHa1", {"127.0.0.1", "abcdef", "", false},
                   input("1001", "ignored", "8bfa8a36a4ddbc1f64403adcbbc897f9", "REGISTER", "sip:127.0.0.1:5060", ""),
                   "0a44714633f5d2b5757f8b901d986711"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DigestHeader, CarriesQopFieldsOnlyWhenOffered) {
  DigestChallenge challenge{"r", "n", "o", true};
  const std::string with = exosip::digest_authorization(challenge, input("u", "p", "", "REGISTER", "sip:x", "c1"));
  EXPECT_NE(std::string::npos, with.find("qop=auth, nc=00000001, cnonce=\"c1\""));
  EXPECT_NE(std::string::npos, with.find("opaque=\"o\""));
  // The same challenge is reused with only these two fields changed, so they alone account for the
  // missing parts.
  challenge.qop_auth = false;
  challenge.opaque.clear();
  const std::string without = exosip::digest_authorization(challenge, input("u", "p", "", "REGISTER", "sip:x", "c1"));
  EXPECT_EQ(std::string::npos, without.find("qop"));
  EXPECT_EQ(std::string::npos, without.find("opaque"));
  // Position 0 means the header begins with this text; it stops at the opening quote, leaving the
  // response value to the known answers above.
  EXPECT_EQ(0u, without.find("Digest username=\"u\", realm=\"r\", nonce=\"n\", uri=\"sip:x\", response=\""));
}

}  // namespace
