// Two engines call each other through the scrambling relay in front of kamailio, SIP and RTP
// scrambled in account mode (the RTP mask from the call's Call-ID on both sides) and in key mode:
// each recording holds the other side's tone.
#include <gtest/gtest.h>

#include "tests/SipEngine/media/media_call.h"

namespace {

TEST(MediaScrambledCall, AccountAndKeyModeCallsCarryBothTones) {
  for (const char* mode : {"account", "key"}) {
    testing_support::TempDir dir("media-scrambled-call");
    media_test::CallOptions options;
    options.scramble = mode;
    options.caller_flags = {"--talk", "3"};
    const media_test::CallResult call = media_test::RunCall(dir, options);
    ASSERT_EQ(call.caller.exit_code, 0) << mode << call.caller.log << call.callee.log << call.peers_log;
    ASSERT_EQ(call.callee.exit_code, 0) << mode << call.callee.log;
    const auto heard_by_callee = media_test::MeasureWav(call.callee_heard, 1.0, 1.0);
    const auto heard_by_caller = media_test::MeasureWav(call.caller_heard, 1.0, 1.0);
    EXPECT_NEAR(heard_by_callee.frequency, 600, 30) << mode;
    EXPECT_NEAR(heard_by_caller.frequency, 1000, 50) << mode;
    EXPECT_GT(heard_by_callee.rms_db, -45) << mode;
    EXPECT_GT(heard_by_caller.rms_db, -45) << mode;
  }
}

}  // namespace
