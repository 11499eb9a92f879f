// Calls from sipp callers on 127.0.0.1: answered and hung up by the caller, cancelled, left
// ringing until the timeout, held and resumed both ways, DTMF by INFO, and a REFER.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/SipEngine/core/call_fixture.h"

namespace {

using call_test::CallFixture;
using testing_support::PeerProcess;
using testing_support::TempDir;

class IncomingCall : public ::testing::Test {
 protected:
  // Starts the caller and waits until its call rings here.
  SipCall* ringing_call(const std::string& scenario) {
    scenario_ = scenario;
    if (f_.start_sipp(&sipp_, dir_, scenario, true) < 0) return nullptr;
    if (!f_.wait_state(CallIncomingReceived)) return nullptr;
    return f_.call();
  }
  SipCall* answered_call(const std::string& scenario) {
    SipCall* call = ringing_call(scenario);
    if (!call || accept_call(f_.core, call, nullptr) != 0) return nullptr;
    return call;
  }
  std::string peer() const { return f_.peer_report(sipp_, dir_, scenario_); }
  bool ops_contain(const std::string& op) const {
    const auto& ops = call_test::channel_ops();
    return std::find(ops.begin(), ops.end(), op) != ops.end();
  }

  CallFixture f_;
  TempDir dir_;
  PeerProcess sipp_;
  std::string scenario_;
};

TEST_F(IncomingCall, AnsweredCallHungUpByTheCallerIsASuccessNotAMissedCall) {
  SipCall* call = ringing_call("uac_hangup.xml");
  ASSERT_NE(nullptr, call) << f_.sequence() << peer();
  EXPECT_EQ("Incoming call", f_.states[0].text);
  EXPECT_EQ(call, core_get_current_call(f_.core));
  EXPECT_TRUE(core_is_incoming_call(f_.core));
  ASSERT_EQ(0, accept_call(f_.core, call, nullptr));
  EXPECT_EQ("1 6 7", f_.sequence());
  EXPECT_EQ(-1, accept_call(f_.core, call, nullptr)) << "a connected call is not answered twice";
  ASSERT_TRUE(f_.wait_state(CallEnd, 8000)) << f_.sequence() << peer();
  EXPECT_EQ("Call ended", f_.last_state()->text);
  EXPECT_TRUE(f_.saw_status("Call terminated."));
  ASSERT_EQ(1u, f_.logs.size());
  EXPECT_EQ(CallIncoming, f_.logs[0].direction);
  EXPECT_EQ(CallSuccess, f_.logs[0].status);
  EXPECT_EQ(0, core_get_missed_calls_count(f_.core));
  EXPECT_EQ(0, f_.iterate_until_exit(&sipp_)) << peer();
}

TEST_F(IncomingCall, CancelBeforeTheAnswerEndsTheCallAsMissed) {
  ASSERT_NE(nullptr, ringing_call("uac_cancel.xml")) << peer();
  ASSERT_TRUE(f_.wait_state(CallEnd)) << f_.sequence() << peer();
  EXPECT_EQ("1 15", f_.sequence());
  ASSERT_EQ(1u, f_.logs.size());
  EXPECT_EQ(CallMissed, f_.logs[0].status);
  EXPECT_EQ(1, core_get_missed_calls_count(f_.core));
  EXPECT_TRUE(f_.saw_status("You have missed 1 calls."));
  EXPECT_EQ(0, f_.iterate_until_exit(&sipp_)) << peer();
}

TEST_F(IncomingCall, UnansweredCallTimesOutAsMissed) {
  core_set_incoming_call_timeout(f_.core, 15);
  platform::clock_use_virtual();
  ASSERT_NE(nullptr, ringing_call("uac_unanswered.xml")) << peer();
  platform::clock_advance_ms(15000);
  f_.iterate_until([] { return false; }, 50);
  EXPECT_FALSE(f_.reached(CallEnd)) << "15 s is not yet more than the timeout";
  platform::clock_advance_ms(1000);
  ASSERT_TRUE(f_.wait_state(CallEnd)) << f_.sequence();
  ASSERT_EQ(1u, f_.logs.size());
  EXPECT_EQ(CallMissed, f_.logs[0].status);
  EXPECT_EQ(1, core_get_missed_calls_count(f_.core));
  EXPECT_EQ(0, f_.iterate_until_exit(&sipp_)) << peer();
}

TEST_F(IncomingCall, TerminatingARingingCallDeclinesIt) {
  SipCall* call = ringing_call("uac_unanswered.xml");
  ASSERT_NE(nullptr, call) << peer();
  EXPECT_EQ(0, terminate_call(f_.core, call));
  ASSERT_EQ(1u, f_.logs.size());
  EXPECT_EQ(CallDeclined, f_.logs[0].status);
  EXPECT_EQ(0, core_get_missed_calls_count(f_.core));
  EXPECT_EQ(0, f_.iterate_until_exit(&sipp_)) << peer();
}

TEST_F(IncomingCall, CallerHoldsAndResumesAndSendsDtmf) {
  ASSERT_NE(nullptr, answered_call("uac_remote_hold.xml")) << peer();
  ASSERT_TRUE(f_.wait_state(CallEnd, 8000)) << f_.sequence() << peer();
  EXPECT_EQ("1 6 7 16 12 7 15", f_.sequence());
  EXPECT_EQ("Call paused by remote", f_.states[3].text);
  EXPECT_EQ("Remote party Resuming this call", f_.states[4].text);
  EXPECT_TRUE(f_.saw_status("We are paused by other party."));
  EXPECT_TRUE(f_.saw_status("We have been resumed."));
  EXPECT_TRUE(ops_contain("hold"));
  EXPECT_TRUE(ops_contain("unhold"));
  EXPECT_EQ("5#", f_.dtmfs);
  EXPECT_EQ(0, f_.iterate_until_exit(&sipp_)) << peer();
}

TEST_F(IncomingCall, CalleeHoldsAndResumes) {
  SipCall* call = answered_call("uac_local_hold.xml");
  ASSERT_NE(nullptr, call) << peer();
  f_.iterate_until([] { return false; }, 300);  // the caller's ACK
  // A hold whose re-INVITE cannot be built (no dialog to build it in) is refused and changes
  // nothing, so the call can still be held later or hung up.
  const int local_dir = call->local_media->streams[0].dir;
  const int dialog = call->op->did;
  call->op->did = -1;
  EXPECT_EQ(-1, pause_call(f_.core, call));
  call->op->did = dialog;
  EXPECT_EQ(CallStreamsRunning, call_get_state(call));
  EXPECT_EQ(local_dir, call->local_media->streams[0].dir);
  EXPECT_FALSE(ops_contain("hold"));
  EXPECT_EQ("Could not pause the call", f_.warnings.back());
  ASSERT_EQ(0, pause_call(f_.core, call));
  EXPECT_EQ(CallPausing, call_get_state(call));
  ASSERT_TRUE(f_.wait_state(CallPaused)) << f_.sequence() << peer();
  EXPECT_EQ(-1, pause_call(f_.core, call)) << "already paused";
  ASSERT_EQ(0, resume_call(f_.core, call));
  EXPECT_EQ(CallResuming, call_get_state(call));
  EXPECT_EQ(-1, resume_call(f_.core, call));
  ASSERT_TRUE(f_.wait_state(CallEnd, 8000)) << f_.sequence() << peer();
  EXPECT_EQ("1 6 7 9 10 11 7 15", f_.sequence());
  EXPECT_TRUE(f_.saw_status("Pausing the current call..."));
  EXPECT_TRUE(ops_contain("hold"));
  EXPECT_EQ(0, f_.iterate_until_exit(&sipp_)) << peer();
}

TEST_F(IncomingCall, ReferPausesTheCallAndTheNewCallIsRefused) {
  ASSERT_NE(nullptr, answered_call("uac_refer.xml")) << peer();
  ASSERT_TRUE(f_.wait_state(CallRefered)) << f_.sequence() << peer();
  EXPECT_TRUE(f_.saw_status("We are transferred to <sip:carol@127.0.0.1>"));
  // Reported, never stored: the pause that follows starts from the running call.
  EXPECT_EQ("1 6 7 13 9", f_.sequence());
  EXPECT_EQ("Sorry, you have to pause or stop the current call first !", f_.warnings.back());
  ASSERT_TRUE(f_.wait_state(CallEnd, 8000)) << f_.sequence() << peer();
  EXPECT_EQ(0, f_.iterate_until_exit(&sipp_)) << peer();
}

}  // namespace
