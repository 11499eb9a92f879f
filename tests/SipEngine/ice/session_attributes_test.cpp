// The "fec" and "u" session attributes over libosip2's SDP.
#include <gtest/gtest.h>

#include "SipEngine/ice/session_attributes.h"
#include "tests/SipEngine/ice/sdp_text.h"

using ice_testing::make_sdp;
using ice_testing::sdp_text;

namespace {

// Only the name decides, and it must match in full: "fec:0" counts as present, "fecx:1" does not.
// Position -1 is the session level and 0 the first media line, and neither level sees the
// attribute of the other.
TEST(SessionAttributes, FecCountsWhenPresentWhateverItsValue) {
  const struct {
    const char* lines;
    int expected;
  } cases[] = {{"fec:1", 1}, {"fec:0", 1}, {"fec:anything", 1}, {"fec", 1}, {"fecx:1", 0}, {"", 0}};
  for (const auto& c : cases) {
    auto sdp = make_sdp(c.lines);
    ASSERT_TRUE(sdp) << c.lines;
    EXPECT_EQ(sdp_get_fec(sdp.get(), -1), c.expected) << c.lines;
    EXPECT_EQ(sdp_get_fec(sdp.get(), 0), 0) << c.lines;  // the media level has none
  }
  auto media_level = make_sdp("", "fec");
  EXPECT_EQ(sdp_get_fec(media_level.get(), 0), 1);
  EXPECT_EQ(sdp_get_fec(media_level.get(), -1), 0);
}

TEST(SessionAttributes, FecIsWrittenWithTheValueOne) {
  auto sdp = make_sdp("");
  EXPECT_EQ(sdp_add_fec(sdp.get(), -1), 0);
  // Finding the line directly before "m=audio" proves that it was written at session level, not
  // below the media line.
  EXPECT_NE(sdp_text(sdp.get()).find("a=fec:1\r\nm=audio"), std::string::npos);
  EXPECT_EQ(sdp_add_fec(nullptr, -1), 0);  // nothing to add to: still 0, nothing leaks
}

TEST(SessionAttributes, CredentialsAreWrittenAndReadFromTheFirstU) {
  auto sdp = make_sdp("");
  EXPECT_EQ(sdp_is_ice_offer(sdp.get()), 0);
  EXPECT_EQ(sdp_add_ice_credentials(sdp.get(), "Ab1x", "0123456789abcdefghijkl", -1), 0);
  EXPECT_NE(sdp_text(sdp.get()).find("a=u:Ab1x 0123456789abcdefghijkl\r\n"), std::string::npos);
  // A second u is added on purpose: the reading below must still return the first pair.
  sdp_add_ice_credentials(sdp.get(), "late", "other", -1);
  char ufrag[kIceCredentialSize], pwd[kIceCredentialSize];
  ASSERT_EQ(sdp_get_ice_credentials(sdp.get(), ufrag, pwd, -1), 1);
  EXPECT_STREQ(ufrag, "Ab1x");
  EXPECT_STREQ(pwd, "0123456789abcdefghijkl");
  EXPECT_EQ(sdp_is_ice_offer(sdp.get()), 1);
}

TEST(SessionAttributes, CredentialsThatDoNotFitOrParseAreNotRead) {
  const std::string long_token(80, 'x'), longest(79, 'y');
  // The bound lies between 79 and 80 characters: a token of 79 still fits the buffer with its
  // terminator, one of 80 does not. The value must also consist of exactly two tokens, so one or
  // three are refused.
  const struct {
    std::string value;
    int expected;
  } cases[] = {{"u:" + longest + " " + longest, 1}, {"u:" + long_token + " pwd", 0}, {"u:ufrag " + long_token, 0},
               {"u:lonely", 0},                     {"u:a b c", 0},                   {"u", 0}};
  for (const auto& c : cases) {
    auto sdp = make_sdp(c.value);
    ASSERT_TRUE(sdp) << c.value;
    char ufrag[kIceCredentialSize], pwd[kIceCredentialSize];
    EXPECT_EQ(sdp_get_ice_credentials(sdp.get(), ufrag, pwd, -1), c.expected) << c.value;
    EXPECT_EQ(sdp_is_ice_offer(sdp.get()), 1) << c.value;  // present, so an ICE offer
  }
}

// The credentials can be read at media level when asked for there, but the check for an ICE offer
// looks at the session level only.
TEST(SessionAttributes, MediaLevelUDoesNotMakeAnIceOffer) {
  auto sdp = make_sdp("", "u:abcd efgh");
  EXPECT_EQ(sdp_is_ice_offer(sdp.get()), 0);
  char ufrag[kIceCredentialSize], pwd[kIceCredentialSize];
  EXPECT_EQ(sdp_get_ice_credentials(sdp.get(), ufrag, pwd, 0), 1);
}

}  // namespace
