// Two engines call each other through kamailio with a tone as each microphone: each recording
// holds the other side's tone, for every codec the engine offers; hold silences both sides and
// resume brings the tone back; DTMF by SIP INFO arrives as OnDtmfReceived; FEC switched on
// during the call keeps the tone.
#include <gtest/gtest.h>

#include "tests/SipEngine/media/media_call.h"

namespace {

using media_test::CallOptions;
using media_test::CallResult;
using media_test::ExpectCallEnded;
using media_test::ExpectTone;
using media_test::MeasureWav;

constexpr double kCallerTone = 600;
constexpr double kCalleeTone = 1000;

TEST(MediaCall, EachCodecCarriesBothTonesThroughKamailio) {
  for (const char* codec : {"G729", "PCMU", "PCMA", "G722"}) {
    testing_support::TempDir dir("media-call");
    CallOptions options;
    options.codec = codec;
    options.caller_flags = {"--talk", "3"};
    const CallResult call = media_test::RunCall(dir, options);
    ExpectCallEnded(call);
    EXPECT_NE(call.caller.log.find(std::string("host: codec ") + codec), std::string::npos) << call.caller.log;
    EXPECT_NE(call.callee.log.find(std::string("host: codec ") + codec), std::string::npos) << call.callee.log;
    ExpectTone(call.callee_heard, 1.0, kCallerTone, std::string(codec) + " heard by the callee", call);
    ExpectTone(call.caller_heard, 1.0, kCalleeTone, std::string(codec) + " heard by the caller", call);
  }
}

TEST(MediaCall, HoldSilencesBothSidesResumeRestoresDtmfByInfoArrivesFecKeepsTheTone) {
  testing_support::TempDir dir("media-call");
  CallOptions options;
  options.caller_flags = {"--dtmf-info", "5", "--fec", "--hold-at", "3", "--resume-at", "5.5", "--talk", "8"};
  const CallResult call = media_test::RunCall(dir, options);
  ExpectCallEnded(call);
  EXPECT_NE(call.caller.log.find("host: held"), std::string::npos) << call.caller.log;
  EXPECT_NE(call.caller.log.find("host: resumed"), std::string::npos) << call.caller.log;
  EXPECT_NE(call.caller.log.find("host: fec 0"), std::string::npos) << call.caller.log;
  EXPECT_NE(call.callee.log.find("host: dtmf 5"), std::string::npos) << call.callee.log;
  ExpectTone(call.callee_heard, 1.5, kCallerTone, "callee before hold", call);
  ExpectTone(call.caller_heard, 1.5, kCalleeTone, "caller before hold", call);
  EXPECT_LT(MeasureWav(call.callee_heard, 3.8, 1.0).rms_db, -60) << "callee during hold";
  EXPECT_LT(MeasureWav(call.caller_heard, 3.8, 1.0).rms_db, -60) << "caller during hold";
  ExpectTone(call.callee_heard, 6.6, kCallerTone, "callee after resume", call);
  ExpectTone(call.caller_heard, 6.6, kCalleeTone, "caller after resume", call);
}

}  // namespace
