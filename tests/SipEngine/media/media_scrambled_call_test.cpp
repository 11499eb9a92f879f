// Two engines call each other through the scrambling relay in front of kamailio, SIP and RTP
// scrambled in account mode (the RTP mask from the call's Call-ID on both sides) and in key mode:
// each recording holds the other side's tone.
#include <gtest/gtest.h>

#include "tests/SipEngine/media/media_call.h"

namespace {

// The "host: mask <byte>" line of a host's log.
std::string mask_line(const std::string& log) {
  const size_t at = log.find("host: mask ");
  return at == std::string::npos ? "" : log.substr(at, log.find('\n', at) - at);
}

TEST(MediaScrambledCall, AccountAndKeyModeCallsCarryBothTones) {
  for (const char* mode : {"account", "key"}) {
    testing_support::TempDir dir("media-scrambled-call");
    media_test::CallOptions options;
    options.scramble = mode;
    options.caller_flags = {"--talk", "3"};
    const media_test::CallResult call = media_test::RunCall(dir, options);
    SCOPED_TRACE(mode);
    media_test::ExpectCallEnded(call);
    if (HasFatalFailure()) return;
    // Both ends took the account-mode mask from the same Call-ID.
    ASSERT_FALSE(mask_line(call.caller.log).empty()) << call.caller.log;
    EXPECT_NE(mask_line(call.caller.log), "host: mask 0");
    EXPECT_EQ(mask_line(call.caller.log), mask_line(call.callee.log));
    media_test::ExpectTone(call.callee_heard, 1.0, 600, "heard by the callee", call);
    media_test::ExpectTone(call.caller_heard, 1.0, 1000, "heard by the caller", call);
  }
}

}  // namespace
