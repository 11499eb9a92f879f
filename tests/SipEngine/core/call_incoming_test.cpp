// Calls from sipp callers on 127.0.0.1: answered and hung up by the caller, cancelled, left
// ringing until the timeout, held and resumed both ways, DTMF by INFO, a REFER, and what a
// watching friend hears of a call.
#include <gtest/gtest.h>

#include <algorithm>

#include "SipEngine/core/friend.h"
#include "testing/support/files.h"
#include "tests/SipEngine/core/call_fixture.h"
#include "tests/SipEngine/core/log_capture.h"
#include "tests/SipEngine/core/messaging_test_support.h"

namespace {

using call_test::CallFixture;
using testing_support::PeerProcess;
using testing_support::TempDir;

class IncomingCall : public ::testing::Test {
 protected:
  // Starts the caller and waits until its call rings here.
  SipCall* ringing_call(const std::string& scenario, const std::vector<std::string>& extra = {}) {
    // Kept for peer(), which derives the name of sipp's error file from it.
    scenario_ = scenario;
    // Null stands both for a sipp that did not start and for a call that never rang; callers print
    // peer() to tell them apart.
    if (f_.start_sipp(&sipp_, dir_, scenario, true, extra) < 0) return nullptr;
    if (!f_.wait_state(CallIncomingReceived)) return nullptr;
    return f_.call();
  }
  // Returns right after the answer is sent. The caller's ACK may still be on its way, so tests
  // that send a re-INVITE next run the core for a while first.
  SipCall* answered_call(const std::string& scenario, const std::vector<std::string>& extra = {}) {
    SipCall* call = ringing_call(scenario, extra);
    if (!call || accept_call(f_.core, call, nullptr) != 0) return nullptr;
    return call;
  }
  std::string peer() const { return f_.peer_report(sipp_, dir_, scenario_); }
  // The test channel notes its operations in a process-wide list that the CallFixture constructor
  // clears, so only operations of this test are found.
  bool ops_contain(const std::string& op) const {
    const auto& ops = call_test::channel_ops();
    return std::find(ops.begin(), ops.end(), op) != ops.end();
  }

  // Members are destroyed in reverse order: the sipp process goes first, then the directory with
  // its files, and the core last.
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
  // The core is not iterated between the answer and this check, so accept_call itself reports 6
  // and 7: with an offer in the INVITE the streams start without waiting for the ACK.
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

// State 1 is followed directly by 15, the end. The call never reached 6, so its log says missed
// and the counter goes up.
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
  // Switched before the call arrives, so that its ringing time is measured on the stepped clock
  // from the start.
  platform::clock_use_virtual();
  ASSERT_NE(nullptr, ringing_call("uac_unanswered.xml")) << peer();
  platform::clock_advance_ms(15000);
  // A condition that is never true simply keeps the core running for the given time; other tests
  // use it the same way to let messages arrive.
  f_.iterate_until([] { return false; }, 50);
  EXPECT_FALSE(f_.reached(CallEnd)) << "15 s is not yet more than the timeout";
  // 15 + 1 = 16 seconds is the first step past the limit of 15.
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
  // The log is checked right after this returns, with no pass between: declining completes the
  // call at once. A call we refuse ourselves is not counted as missed.
  EXPECT_EQ(0, terminate_call(f_.core, call));
  ASSERT_EQ(1u, f_.logs.size());
  EXPECT_EQ(CallDeclined, f_.logs[0].status);
  EXPECT_EQ(0, core_get_missed_calls_count(f_.core));
  EXPECT_EQ(0, f_.iterate_until_exit(&sipp_)) << peer();
}

// An account keeps the pump running while the core goes down (its un-REGISTER leaves then): a
// call arriving meanwhile gets a final answer and never rings.
TEST_F(IncomingCall, ACallArrivingWhileTheEngineGoesDownIsRefusedWithoutRinging) {
  int silent_port = 0;
  const int silent_registrar = testing_support::loopback_udp_socket(&silent_port);
  ASSERT_NE(nullptr, f_.add_account("1001", "pw1001", "127.0.0.1:" + std::to_string(silent_port)));
  scenario_ = "uac_refused_going_down.xml";
  ASSERT_GE(f_.start_sipp(&sipp_, dir_, scenario_, true), 0);
  core_destroy(f_.core);
  f_.core = nullptr;
  close(silent_registrar);
  EXPECT_EQ(0, sipp_.wait(10000)) << peer();
  EXPECT_TRUE(f_.states.empty()) << "no call was made";
}

TEST_F(IncomingCall, CallerHoldsAndResumesAndSendsDtmf) {
  ASSERT_NE(nullptr, answered_call("uac_remote_hold.xml")) << peer();
  ASSERT_TRUE(f_.wait_state(CallEnd, 8000)) << f_.sequence() << peer();
  // The caller's hold gives 16, its resume gives 12 and then 7 again. The texts checked below are
  // therefore at index 3 and 4.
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

TEST_F(IncomingCall, CalleeHoldsResumesAndSendsDtmf) {
  SipCall* call = answered_call("uac_local_hold.xml");
  ASSERT_NE(nullptr, call) << peer();
  f_.iterate_until([] { return false; }, 300);  // the caller's ACK
  // A hold whose re-INVITE cannot be built (no dialog to build it in) is refused and changes
  // nothing, so the call can still be held later or hung up.
  const int local_dir = call->local_media->streams[0].dir;
  // A dialog id of -1 stands for a call without a dialog. The real id is put back right after the
  // refused attempt, since the rest of the test needs it.
  const int dialog = call->op->did;
  call->op->did = -1;
  EXPECT_EQ(-1, pause_call(f_.core, call));
  call->op->did = dialog;
  EXPECT_EQ(CallStreamsRunning, call_get_state(call));
  // The direction must be as before, or a later offer would carry a hold that never took place.
  EXPECT_EQ(local_dir, call->local_media->streams[0].dir);
  EXPECT_FALSE(ops_contain("hold"));
  EXPECT_EQ("Could not pause the call", f_.warnings.back());
  ASSERT_EQ(0, pause_call(f_.core, call));
  // The hold is only asked for at this point; 10, paused, comes when the caller has answered the
  // re-INVITE.
  EXPECT_EQ(CallPausing, call_get_state(call));
  ASSERT_TRUE(f_.wait_state(CallPaused)) << f_.sequence() << peer();
  EXPECT_EQ(-1, pause_call(f_.core, call)) << "already paused";
  ASSERT_EQ(0, resume_call(f_.core, call));
  EXPECT_EQ(CallResuming, call_get_state(call));
  // A second resume is refused while the first still waits for its answer.
  EXPECT_EQ(-1, resume_call(f_.core, call));
  // State 7 was already reported when the call was answered, so wait_state would return at once;
  // the newest event has to be looked at.
  ASSERT_TRUE(f_.iterate_until([&] { return f_.last_state()->state == CallStreamsRunning; })) << f_.sequence();
  send_dtmf(f_.core, '#');  // SIP INFO is off: nothing goes
  core_set_use_sip_info(f_.core, true);
  send_dtmf(f_.core, '#');
  ASSERT_TRUE(f_.wait_state(CallEnd, 8000)) << f_.sequence() << peer();
  // 9 and 10 are the hold, 11 and 7 the resume. The refused attempts leave no trace in the
  // sequence.
  EXPECT_EQ("1 6 7 9 10 11 7 15", f_.sequence());
  EXPECT_TRUE(f_.saw_status("Pausing the current call..."));
  EXPECT_TRUE(ops_contain("hold"));
  EXPECT_EQ(0, f_.iterate_until_exit(&sipp_)) << peer();
}

TEST_F(IncomingCall, OfferWithoutCommonCodecIsRefusedAndLeavesNothing) {
  scenario_ = "uac_no_codec.xml";
  ASSERT_GE(f_.start_sipp(&sipp_, dir_, scenario_, true), 0);
  EXPECT_EQ(0, f_.iterate_until_exit(&sipp_)) << peer();  // it got its 415
  EXPECT_TRUE(f_.states.empty()) << f_.sequence();
  EXPECT_TRUE(f_.logs.empty());
  // The list is null and not merely without a success: a refused offer leaves no call log either.
  EXPECT_EQ(nullptr, core_get_call_logs(f_.core));
  EXPECT_EQ(nullptr, f_.core->calls);
  EXPECT_EQ(nullptr, core_get_current_call(f_.core));
}

// The presence bodies of the NOTIFYs in a sipp message trace, in order: "phone" or "open".
std::vector<std::string> notified_statuses(const std::string& trace) {
  std::vector<std::string> statuses;
  const std::string received = "message received";
  for (size_t at = trace.find(received); at != std::string::npos; at = trace.find(received, at + 1)) {
    // The marker line ends at the newline; the message itself starts at the first character behind
    // it that is not blank.
    const size_t start = trace.find_first_not_of(" \r\n", trace.find('\n', at));
    if (trace.compare(start, 7, "NOTIFY ") != 0) continue;
    // A message reaches up to the next marker. After the last one find gives npos, and substr then
    // takes the rest of the trace.
    const std::string message = trace.substr(start, trace.find(received, start) - start);
    // The NOTIFY that closes the subscription is left out, as it is no change of presence.
    if (message.find("terminated") != std::string::npos) continue;
    statuses.push_back(message.find("on-the-phone") != std::string::npos ? "phone" : "open");
  }
  return statuses;
}

TEST_F(IncomingCall, FriendsHearUsOnThePhoneOnlyWhileACallExists) {
  PeerProcess watcher;
  TempDir watcher_dir;
  const int watcher_port = messaging_test::start_sipp(
      &watcher, watcher_dir, testing_support::testing_file("sipp/messaging/watcher_during_call_uac.xml"),
      {"127.0.0.1:" + std::to_string(f_.sip_port()), "-s", "1001"});
  ASSERT_GT(watcher_port, 0);
  Friend* buddy = friend_new(("sip:sipp@127.0.0.1:" + std::to_string(watcher_port)).c_str());
  friend_enable_subscribe(buddy, false);
  friend_set_policy(buddy, SubscribeAccept);
  ASSERT_EQ(0, core_add_friend(f_.core, buddy));
  ASSERT_TRUE(f_.iterate_until([&] { return buddy->in_subscription != nullptr; })) << watcher.log();
  f_.iterate_until([] { return false; }, 200);  // its first NOTIFY answered
  // An offer we refuse makes no call: nobody hears of it.
  scenario_ = "uac_no_codec.xml";
  ASSERT_GE(f_.start_sipp(&sipp_, dir_, scenario_, true), 0);
  EXPECT_EQ(0, f_.iterate_until_exit(&sipp_)) << peer();
  ASSERT_NE(nullptr, ringing_call("uac_cancel.xml")) << peer();
  ASSERT_TRUE(f_.wait_state(CallEnd)) << f_.sequence() << peer();
  EXPECT_EQ(0, f_.iterate_until_exit(&sipp_)) << peer();
  EXPECT_EQ(0, f_.iterate_until_exit(&watcher)) << watcher.log() << testing_support::read_file(watcher_dir.file("sipp.err"));
  EXPECT_EQ((std::vector<std::string>{"open", "phone", "open"}),
            notified_statuses(testing_support::read_file(watcher_dir.file("sipp.msg"))));
}

TEST_F(IncomingCall, ReferWhileHeldIsReportedOnlyAndTheNewCallIsRefused) {
  // Starts before the call, so that the SIP messages searched for below are captured.
  LogCapture log;
  // With -aa sipp answers requests such as NOTIFY by itself, so the scenario need not expect the
  // one that follows the REFER.
  SipCall* call = answered_call("uac_refer.xml", {"-aa"});
  ASSERT_NE(nullptr, call) << peer();
  f_.iterate_until([] { return false; }, 300);  // the caller's ACK
  ASSERT_EQ(0, pause_call(f_.core, call));
  ASSERT_TRUE(f_.wait_state(CallRefered)) << f_.sequence() << peer();
  // 13 comes on top of 10: the REFER is reported while the call is on hold.
  EXPECT_EQ("1 6 7 9 10 13", f_.sequence());
  EXPECT_EQ(CallPaused, call_get_state(call)) << "reported, never stored";
  EXPECT_TRUE(f_.saw_status("We are transferred to <sip:carol@127.0.0.1>"));
  // One call at a time: the referred call is refused while the held one is current.
  EXPECT_EQ("Sorry, you have to pause or stop the current call first !", f_.warnings.back());
  EXPECT_TRUE(f_.iterate_until([&] { return log.contains("SIP/2.0 100 Trying"); })) << "the NOTIFY";
  ASSERT_TRUE(f_.wait_state(CallEnd, 8000)) << f_.sequence() << peer();
  EXPECT_EQ(0, f_.iterate_until_exit(&sipp_)) << peer();
}

// One row of the table below: the state the core is put in, what the caller asks for, and the SIP
// status it must get back.
struct EarlyRefusal {
  const char* name;
  unsigned presence;
  bool call_exists;
  bool asks_auto_answer;
  // Text, not a number, because it replaces @CODE@ in the scenario. Sipp then exits with 0 only if
  // this status arrives.
  const char* answer;
  const char* alt_contact = nullptr;
};

class RefusedIncomingCall : public IncomingCall, public ::testing::WithParamInterface<EarlyRefusal> {};

TEST_P(RefusedIncomingCall, IsAnsweredAndMakesNoCall) {
  const EarlyRefusal& refusal = GetParam();
  f_.core->presence_status = refusal.presence;
  // The field gets a heap copy of its own instead of a pointer to the table's literal.
  if (refusal.alt_contact) f_.core->alt_contact = osip_strdup(refusal.alt_contact);
  SipCall* existing = nullptr;
  if (refusal.call_exists) {
    // Calls a port where nobody listens, so the call is never answered and still exists when the
    // caller from sipp arrives.
    existing = core_invite(f_.core, ("sip:nobody@127.0.0.1:" + std::to_string(testing_support::free_udp_port())).c_str());
    ASSERT_NE(nullptr, existing);
  }
  // The outgoing call has already reported states of its own, so the test compares counts instead
  // of expecting none.
  const size_t states_before = f_.states.size();
  // The text brings its own line end, so an empty one adds no header line to the INVITE.
  const std::string headers = refusal.asks_auto_answer ? "Call-Info: <sip:127.0.0.1>;answer-after=0\n" : "";
  scenario_ = CallFixture::scenario_from_template(dir_, "uac_refused.xml",
                                                  {{"@CODE@", refusal.answer}, {"@HEADERS@", headers}});
  ASSERT_GE(f_.start_sipp(&sipp_, dir_, scenario_, true), 0);
  EXPECT_EQ(0, f_.iterate_until_exit(&sipp_)) << peer();
  EXPECT_EQ(states_before, f_.states.size()) << f_.sequence();
  EXPECT_EQ(refusal.call_exists ? 1u : 0u, bctbx_list_size(f_.core->calls));
  EXPECT_TRUE(f_.logs.empty());
  // Ended only after the logs were checked, since ending a call writes a log.
  if (existing) terminate_call(f_.core, existing);
}

// The name of each row becomes the end of the test's name, such as IsAnsweredAndMakesNoCall/busy,
// so it must be unique and made of letters, digits and underscores. In auto_answer_off the
// presence is online and no call exists; the request for auto-answer alone leads to 603.
INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedIncomingCall,
    ::testing::Values(EarlyRefusal{"busy", PresenceBusy, false, false, "486"},
                      EarlyRefusal{"offline", PresenceOffline, false, false, "480"},
                      EarlyRefusal{"do_not_disturb", PresenceDoNotDisturb, false, false, "480"},
                      EarlyRefusal{"call_exists", PresenceOnline, true, false, "486"},
                      EarlyRefusal{"auto_answer_off", PresenceOnline, false, true, "603"},
                      // Moved: redirected to a SIP contact with 302, to anything else with 380.
                      EarlyRefusal{"moved_to_sip", PresenceMoved, false, false, "302", "sip:other@127.0.0.1"},
                      EarlyRefusal{"moved_elsewhere", PresenceMoved, false, false, "380", "tel:+8610123"}),
    [](const ::testing::TestParamInfo<EarlyRefusal>& info) { return std::string(info.param.name); });

TEST_F(IncomingCall, MovedWithoutAlternativeContactLeavesTheCallerUnanswered) {
  f_.core->presence_status = PresenceMoved;
  // The scenario waits for a 302 that does not come, because the core has no contact to redirect
  // to.
  scenario_ = CallFixture::scenario_from_template(dir_, "uac_refused.xml", {{"@CODE@", "302"}, {"@HEADERS@", ""}});
  ASSERT_GE(f_.start_sipp(&sipp_, dir_, scenario_, true), 0);
  f_.iterate_until([] { return false; }, 1000);
  // With a time limit of 0 this only asks: -1 means that sipp has not exited yet.
  EXPECT_EQ(-1, sipp_.wait(0)) << "the caller still waits: " << peer();
  EXPECT_TRUE(f_.states.empty());
  sipp_.stop();
}

TEST_F(IncomingCall, AutoAnswerAskedAndAllowedSkipsRinging) {
  core_set_auto_answer(f_.core, true);
  scenario_ = "uac_auto_answer.xml";
  // Started directly, because ringing_call would wait for state 1, which an automatic answer
  // skips.
  ASSERT_GE(f_.start_sipp(&sipp_, dir_, scenario_, true), 0);
  ASSERT_TRUE(f_.wait_state(CallEnd, 8000)) << f_.sequence() << peer();
  EXPECT_EQ("6 7 15", f_.sequence());
  // The caller without its tag, and the ask for auto-answer.
  EXPECT_TRUE(f_.saw_status_containing("is contacting you and asked autoanswer."));
  EXPECT_FALSE(f_.saw_status_containing(";tag="));
  EXPECT_EQ(0, f_.iterate_until_exit(&sipp_)) << peer();
}

TEST_F(IncomingCall, OfferlessInviteGetsOurOfferAndTheAckBringsTheAnswer) {
  SipCall* call = answered_call("uac_no_sdp.xml");
  ASSERT_NE(nullptr, call) << peer();
  // Our offer goes out in the 200, so the caller's media is not known yet. An INVITE with an offer
  // would already be at 7 here.
  EXPECT_EQ("1 6", f_.sequence()) << "media waits for the ACK";
  ASSERT_TRUE(f_.wait_state(CallStreamsRunning)) << f_.sequence() << peer();
  ASSERT_TRUE(f_.wait_state(CallEnd, 8000)) << f_.sequence() << peer();
  EXPECT_EQ("1 6 7 15", f_.sequence());
  EXPECT_EQ(0, f_.iterate_until_exit(&sipp_)) << peer();
}

TEST_F(IncomingCall, UpdateWaitsForItsAcceptAndAnOfferlessReinviteGetsOurOffer) {
  SipCall* call = answered_call("uac_update.xml");
  ASSERT_NE(nullptr, call) << peer();
  // Returns an error, as no update from the caller is pending.
  EXPECT_EQ(-1, accept_call_update(f_.core, call, nullptr)) << "nothing to accept yet";
  ASSERT_TRUE(f_.wait_state(CallUpdatedByRemote)) << f_.sequence() << peer();
  EXPECT_TRUE(f_.saw_status("Call is updated by remote."));
  // The call stays in 17 until this accepts the update and takes it back to 7.
  ASSERT_EQ(0, accept_call_update(f_.core, call, nullptr));
  EXPECT_EQ(1, call_get_params(call)->video) << "accepted with video";
  ASSERT_TRUE(f_.wait_state(CallEnd, 8000)) << f_.sequence() << peer();
  // The offerless re-INVITE: our offer in the 200, the answer in the ACK updates the running call.
  EXPECT_EQ("1 6 7 17 7 19 7 15", f_.sequence());
  EXPECT_EQ(0, f_.iterate_until_exit(&sipp_)) << peer();
}

TEST_F(IncomingCall, EarlyMediaRingsWithSdpAndStartsTheStreamsMuted) {
  f_.core->early_media = 1;
  SipCall* call = ringing_call("uac_early_media.xml");
  ASSERT_NE(nullptr, call) << peer();
  ASSERT_TRUE(f_.wait_state(CallIncomingEarlyMedia)) << f_.sequence();
  // The streams run before the call is answered, and all_muted below shows that they start silent.
  EXPECT_TRUE(ops_contain("start"));
  EXPECT_EQ(1, call->all_muted);
  ASSERT_EQ(0, accept_call(f_.core, call, nullptr));
  ASSERT_TRUE(f_.wait_state(CallEnd, 8000)) << f_.sequence() << peer();
  // 18 lies between ringing and the answer; accepting then goes through 6 and 7 as for any other
  // call.
  EXPECT_EQ("1 18 6 7 15", f_.sequence());
  EXPECT_EQ(0, f_.iterate_until_exit(&sipp_)) << peer();
}

TEST_F(IncomingCall, ReferOutsideADialogFromTheLoopbackReachesTheHost) {
  scenario_ = "uac_refer_outside.xml";
  ASSERT_GE(f_.start_sipp(&sipp_, dir_, scenario_, true), 0);
  EXPECT_EQ(0, f_.iterate_until_exit(&sipp_)) << peer();  // it got its 202
  // The REFER belongs to no call, so it comes through refer_received. The target is passed on with
  // its angle brackets.
  ASSERT_EQ(1u, f_.refers.size());
  EXPECT_EQ("<sip:dave@127.0.0.1:5999>", f_.refers[0]);
}

}  // namespace
