// Our calls to sipp callees on 127.0.0.1: answered, with early media, refused in each way the
// callee can, challenged, redirected, refused for SRTP and answered without a common codec.
#include <gtest/gtest.h>

#include <algorithm>

#include "SipEngine/core/auth_info.h"
#include "SipEngine/core/call_handlers.h"
#include "SipEngine/core/proxy_config.h"
#include "tests/SipEngine/core/call_fixture.h"

namespace {

using call_test::CallFixture;
using testing_support::PeerProcess;
using testing_support::TempDir;

// Plays the calling side against a sipp process that acts as the callee. Each test picks a
// scenario, places the call and iterates the core through f_ until an awaited state is reached. It
// then checks what f_ recorded: states, status texts, warnings, logs and channel operations. Most
// tests also require sipp to exit with 0, because the scenario judges our messages from the
// callee's side. Failed waits print the state sequence and sipp's own report.
class OutgoingCall : public ::testing::Test {
 protected:
  // Starts the callee and calls it.
  SipCall* call_sipp(const std::string& scenario, const std::vector<std::string>& extra = {}) {
    // Stored before the start, because peer() takes the report's name from it even when sipp does
    // not come up.
    scenario_ = scenario;
    const int port = f_.start_sipp(&sipp_, dir_, scenario, false, extra);
    if (port < 0) return nullptr;
    return core_invite(f_.core, ("sip:callee@127.0.0.1:" + std::to_string(port)).c_str());
  }
  // The scenario may be a bare name or a generated path, and only the part after the last slash is
  // used. Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so "uas_answer.xml"
  // stays whole.
  std::string peer() const { return f_.peer_report(sipp_, dir_, scenario_.substr(scenario_.find_last_of('/') + 1)); }

  // Members are destroyed in reverse order: sipp_ goes before the directory it was started with,
  // and the core goes last.
  CallFixture f_;
  TempDir dir_;
  PeerProcess sipp_;
  std::string scenario_;
};

TEST_F(OutgoingCall, AnsweredCallRunsThroughItsStatesAndEndsAsSuccess) {
  ASSERT_NE(nullptr, call_sipp("uas_answer.xml"));
  ASSERT_TRUE(f_.wait_state(CallStreamsRunning)) << f_.sequence() << peer();
  // The sequence lists the state numbers in the order reported. The texts below pair with them: 2
  // starting, 3 in progress, 4 ringing, 6 connected, 7 streams running.
  EXPECT_EQ("2 3 4 6 7", f_.sequence());
  EXPECT_EQ("Starting outgoing call", f_.states[0].text);
  EXPECT_EQ("Outgoing call in progress", f_.states[1].text);
  EXPECT_EQ("Remote ringing", f_.states[2].text);
  EXPECT_EQ("Connected", f_.states[3].text);
  EXPECT_EQ("Connected (streams running)", f_.states[4].text);
  EXPECT_EQ(0, f_.states[4].arg);  // no video channel
  EXPECT_TRUE(f_.saw_status("Call answered - connected."));
  // The channel is made, connected to the callee's PCMU stream and started.
  ASSERT_GE(call_test::channel_ops().size(), 3u);
  EXPECT_EQ("create", call_test::channel_ops()[0]);
  EXPECT_NE(std::string::npos, call_test::channel_ops()[1].find("127.0.0.1:")) << call_test::channel_ops()[1];
  EXPECT_NE(std::string::npos, call_test::channel_ops()[1].find(" pt 0"));
  EXPECT_EQ("start", call_test::channel_ops()[2]);

  // With a null call the one existing call is ended. CallEnd, the empty call list and the log are
  // all checked without iterating, so they must be in place when terminate_call returns.
  EXPECT_EQ(0, terminate_call(f_.core, nullptr));
  EXPECT_EQ(CallEnd, f_.last_state()->state);
  EXPECT_EQ("Call terminated", f_.last_state()->text);
  EXPECT_EQ(nullptr, f_.core->calls);
  EXPECT_EQ(nullptr, core_get_current_call(f_.core));
  ASSERT_EQ(1u, f_.logs.size());
  EXPECT_EQ(CallSuccess, f_.logs[0].status);
  EXPECT_EQ(CallOutgoing, f_.logs[0].direction);
  // The call is gone from the core, but the core must go on iterating so that the callee can
  // finish its side and exit.
  EXPECT_EQ(0, f_.iterate_until_exit(&sipp_)) << peer();
}

TEST_F(OutgoingCall, EarlyMediaStartsTheStreamsBeforeTheAnswer) {
  ASSERT_NE(nullptr, call_sipp("uas_early_media.xml"));
  ASSERT_TRUE(f_.wait_state(CallStreamsRunning)) << f_.sequence() << peer();
  // State 5, early media, stands where the plain answered call has 4, ringing.
  EXPECT_EQ("2 3 5 6 7", f_.sequence());
  EXPECT_EQ("Early media", f_.states[2].text);
  EXPECT_TRUE(f_.saw_status("Early media."));
  // The 200 carries the same description: the streams started for early media keep running.
  EXPECT_EQ(1, std::count(call_test::channel_ops().begin(), call_test::channel_ops().end(), "start"));
  terminate_call(f_.core, nullptr);
  EXPECT_EQ(0, f_.iterate_until_exit(&sipp_)) << peer();
}

// One refusal: the first three fields shape the callee's answer, the others are what the core must
// report for it. reason_header is a whole header line, or empty for none; it must not be null, as
// its first character is read.
struct Refusal {
  const char* code;
  const char* phrase;
  const char* reason_header;
  int state;
  const char* message;
  // Kept apart from message because the two can differ: the 503 row shows "Call failed." as status
  // while the state text carries the answer's words.
  const char* status_text;
  int log_status;
};

class RefusedCall : public OutgoingCall, public ::testing::WithParamInterface<Refusal> {
 protected:
  std::string refusing_scenario(const Refusal& refusal) {
    // The newline is added only along with a header. An empty header must leave nothing behind,
    // since a blank line ends the headers of a SIP message.
    const std::string headers = refusal.reason_header[0] ? std::string(refusal.reason_header) + "\n" : "";
    return CallFixture::scenario_from_template(dir_, "uas_refuse.xml",
                                               {{"@CODE@", refusal.code}, {"@PHRASE@", refusal.phrase}, {"@HEADERS@", headers}});
  }
};

TEST_P(RefusedCall, EndsWithTheTextAndLogOfItsAnswer) {
  const Refusal& refusal = GetParam();
  ASSERT_NE(nullptr, call_sipp(refusing_scenario(refusal)));
  ASSERT_TRUE(f_.wait_state(refusal.state)) << f_.sequence() << peer();
  EXPECT_EQ(refusal.message, f_.last_state()->text);
  // For a refusal the state's argument is the numeric SIP code, so "486" must arrive as 486.
  EXPECT_EQ(std::atoi(refusal.code), f_.last_state()->arg);
  EXPECT_TRUE(f_.saw_status(refusal.status_text));
  ASSERT_EQ(1u, f_.logs.size());
  EXPECT_EQ(refusal.log_status, f_.logs[0].status);
  // The refused call leaves the list by itself; no terminate_call is needed.
  EXPECT_EQ(nullptr, f_.core->calls);
  EXPECT_EQ(0, f_.iterate_until_exit(&sipp_)) << peer();
}

// 603 is the one row that ends in CallEnd and is logged as declined; the others are errors logged
// as aborted. In the 503 row the state text is the phrase, a space and the value of the Reason
// header.
INSTANTIATE_TEST_SUITE_P(
    Answers, RefusedCall,
    ::testing::Values(Refusal{"486", "Busy Here", "", CallError, "User is busy.", "User is busy.", CallAborted},
                      // 480 is reported as busy as well.
                      Refusal{"480", "Temporarily Unavailable", "", CallError, "User is busy.", "User is busy.",
                              CallAborted},
                      Refusal{"603", "Decline", "", CallEnd, "Call declined.", "Call declined.", CallDeclined},
                      Refusal{"404", "Not Found", "", CallError, "Not found", "Not found", CallAborted},
                      Refusal{"600", "Busy Everywhere", "", CallError, "User does not want to be disturbed.",
                              "User does not want to be disturbed.", CallAborted},
                      // Any other failure shows a plain text and keeps the answer's own words.
                      Refusal{"503", "Service Unavailable", "Reason: Q.850;cause=16", CallError,
                              "Service Unavailable Q.850;cause=16", "Call failed.", CallAborted}));

TEST_F(OutgoingCall, ChallengedInviteIsSentAgainWithCredentials) {
  AuthInfo* info = auth_info_new("guest", nullptr, "secret", nullptr, "sipp.test");
  core_add_auth_info(f_.core, info);
  // Destroyed before the call is even placed, so the core has to answer the challenge without this
  // object.
  auth_info_destroy(info);
  ASSERT_NE(nullptr, call_sipp("uas_challenge.xml"));
  ASSERT_TRUE(f_.wait_state(CallStreamsRunning)) << f_.sequence() << peer();
  // The challenge is dealt with inside the call and must not surface as an error on the way.
  EXPECT_FALSE(f_.reached(CallError));
  terminate_call(f_.core, nullptr);
  EXPECT_EQ(0, f_.iterate_until_exit(&sipp_)) << peer();
}

TEST_F(OutgoingCall, RedirectionIsFollowed) {
  ASSERT_NE(nullptr, call_sipp("uas_redirect.xml"));
  ASSERT_TRUE(f_.wait_state(CallStreamsRunning)) << f_.sequence() << peer();
  terminate_call(f_.core, nullptr);
  EXPECT_EQ(0, f_.iterate_until_exit(&sipp_)) << peer();
}

TEST_F(OutgoingCall, SrtpRefusedWith415IsRetriedOnceAsPlainRtp) {
  // Must come before the invite, since the setting applies to new calls only.
  core_set_srtp_for_new_calls(f_.core, true);
  // With -m 2 sipp exits after two calls: the refused SRTP offer is one and the plain retry the
  // other.
  ASSERT_NE(nullptr, call_sipp("uas_srtp_refused.xml", {"-m", "2"}));
  ASSERT_TRUE(f_.wait_state(CallStreamsRunning)) << f_.sequence() << peer();
  EXPECT_FALSE(f_.reached(CallError));
  EXPECT_EQ(0, call_get_params(f_.call())->srtp);
  terminate_call(f_.core, nullptr);
  EXPECT_EQ(0, f_.iterate_until_exit(&sipp_)) << peer();
}

TEST_F(OutgoingCall, AnswerWithoutCommonCodecAbortsTheCall) {
  ASSERT_NE(nullptr, call_sipp("uas_no_codec.xml"));
  ASSERT_TRUE(f_.wait_state(CallError)) << f_.sequence() << peer();
  // The callee did answer, so this failure is decided on our side. The core also ends the dialog
  // itself: sipp must exit with 0 although the test never terminates the call.
  EXPECT_EQ("No codec intersection", f_.last_state()->text);
  EXPECT_TRUE(f_.saw_status("Call aborted"));
  ASSERT_EQ(1u, f_.logs.size());
  EXPECT_EQ(CallAborted, f_.logs[0].status);
  EXPECT_EQ(0, f_.iterate_until_exit(&sipp_)) << peer();
}

TEST_F(OutgoingCall, UpdateIsReportedWhenItsAnswerChangesTheRunningCall) {
  SipCall* call = call_sipp("uas_update.xml");
  ASSERT_NE(nullptr, call);
  ASSERT_TRUE(f_.wait_state(CallStreamsRunning)) << f_.sequence() << peer();
  // Null parameters are accepted and give 0. The unchanged copy passed next does start an update,
  // so it is the presence of parameters that counts, not a difference in them.
  EXPECT_EQ(0, update_call(f_.core, call, nullptr)) << "nothing to change";
  CallParams params = *call_get_params(call);
  ASSERT_EQ(0, update_call(f_.core, call, &params));
  EXPECT_TRUE(f_.saw_status("Modifying call parameters..."));
  ASSERT_TRUE(f_.wait_state(CallUpdated)) << f_.sequence() << peer();
  // 19 is the update. The wait stops at 19 and nothing iterates after it, so the return to 7 has
  // to be reported together with it.
  EXPECT_EQ("2 3 4 6 7 19 7", f_.sequence());
  terminate_call(f_.core, call);
  EXPECT_EQ(0, f_.iterate_until_exit(&sipp_)) << peer();
}

TEST_F(OutgoingCall, FailedIceNegotiationRestartsTheStreamsOnPlainRtp) {
  int mode = -1;
  // The callback is a plain function pointer and its lambda cannot capture, so it reaches the
  // local mode through this static. It is assigned separately because a static's initializer runs
  // only once.
  static int* reported_mode = nullptr;
  reported_mode = &mode;
  f_.core->callbacks.media_streams_connected = [](CallCore*, int connected) { *reported_mode = connected; };
  SipCall* call = call_sipp("uas_answer.xml");
  ASSERT_NE(nullptr, call);
  ASSERT_TRUE(f_.wait_state(CallStreamsRunning)) << f_.sequence() << peer();
  // Drops the create, connect and start of the first set-up, so that only the restart is compared
  // below. Resetting mode to -1 likewise ensures that a 0 comes from the restart.
  call_test::channel_ops().clear();
  mode = -1;
  ASSERT_TRUE(call_set_ice_result(call, false));
  const size_t reported = f_.states.size();
  core_iterate(f_.core);
  EXPECT_EQ(CallStreamsRunning, call_get_state(call));
  // The restart is silent: the call stays in its state and no state is reported again.
  EXPECT_EQ(reported, f_.states.size());
  EXPECT_EQ(0, mode);
  // The fourth entry is the connect line, whose text varies, so it is taken from the recording
  // itself. The comparison therefore fixes the number and order of the five operations, not the
  // connect details; at(3) throws if fewer were recorded.
  const std::vector<std::string> restart = {"stop", "delete", "create", call_test::channel_ops().at(3), "start"};
  EXPECT_EQ(restart, call_test::channel_ops());
  terminate_call(f_.core, call);
  EXPECT_EQ(0, f_.iterate_until_exit(&sipp_)) << peer();
}

TEST_F(OutgoingCall, ReferDuringARunningCallPausesItFirst) {
  // sipp answers our NOTIFY itself (-aa); the hold's re-INVITE is the update it expects.
  SipCall* call = call_sipp("uas_update.xml", {"-aa"});
  ASSERT_NE(nullptr, call);
  ASSERT_TRUE(f_.wait_state(CallStreamsRunning)) << f_.sequence() << peer();
  // The condition is never true, so this simply runs the core for 200 ms before the transfer
  // request.
  f_.iterate_until([] { return false; }, 200);
  // The handler is called directly, as if a REFER had arrived in this dialog; sipp sends none.
  // Pausing must have begun by the time it returns, hence the check without iterating.
  core_transfer_requested(f_.core->sal, call->op, "<sip:carol@127.0.0.1>");
  EXPECT_EQ(CallPausing, call_get_state(call));
  ASSERT_TRUE(f_.wait_state(CallPaused)) << f_.sequence() << peer();
  // 13 reports the transfer request, and only then come 9, pausing, and 10, paused.
  EXPECT_EQ("2 3 4 6 7 13 9 10", f_.sequence());
  terminate_call(f_.core, call);
  EXPECT_EQ(0, f_.iterate_until_exit(&sipp_)) << peer();
}

TEST_F(OutgoingCall, TransferSendsAReferInTheDialog) {
  SipCall* call = call_sipp("uas_transfer.xml");
  ASSERT_NE(nullptr, call);
  ASSERT_TRUE(f_.wait_state(CallStreamsRunning)) << f_.sequence() << peer();
  // Unlike terminate_call, a null call is refused here even though a call is running.
  EXPECT_EQ(-1, transfer_call(f_.core, nullptr, "sip:carol@127.0.0.1"));
  EXPECT_EQ(0, transfer_call(f_.core, call, "sip:carol@127.0.0.1"));
  // Gives the REFER time to be exchanged before the call is ended.
  f_.iterate_until([] { return false; }, 300);
  terminate_call(f_.core, call);
  EXPECT_EQ(0, f_.iterate_until_exit(&sipp_)) << peer();
}

TEST_F(OutgoingCall, RouteWithoutLooseRoutingGetsLr) {
  // call_sipp does not fit here: the account needs sipp's port before the call, and the call goes
  // to another address. scenario_ is still set for peer().
  scenario_ = "uas_route.xml";
  const int port = f_.start_sipp(&sipp_, dir_, scenario_, false);
  ASSERT_GE(port, 0);
  ProxyConfig* account = proxy_config_new();
  proxy_config_set_identity(account, "sip:1001@127.0.0.1");
  proxy_config_set_server(account, ("sip:127.0.0.1:" + std::to_string(port)).c_str());
  proxy_config_set_route(account, ("sip:127.0.0.1:" + std::to_string(port)).c_str());
  ASSERT_EQ(0, core_add_proxy_config(f_.core, account));
  core_set_default_proxy(f_.core, account);
  // Names under .invalid never resolve, so the INVITE can reach sipp only through the route. No
  // assertion here looks at the Route header; that is left to the scenario and sipp's exit code.
  ASSERT_NE(nullptr, core_invite(f_.core, "sip:bob@example.invalid"));
  ASSERT_TRUE(f_.wait_state(CallError)) << f_.sequence() << peer();
  EXPECT_EQ(0, f_.iterate_until_exit(&sipp_)) << peer();
}

TEST_F(OutgoingCall, SecondCallIsRefusedWhileOneExists) {
  SipCall* first = call_sipp("uas_answer.xml");
  ASSERT_NE(nullptr, first);
  // Nothing has to listen on this port: the call is refused before anything is sent, and the
  // warning shows that the check for a current call comes first.
  EXPECT_EQ(nullptr, core_invite(f_.core, "sip:other@127.0.0.1:5999"));
  EXPECT_EQ("Sorry, you have to pause or stop the current call first !", f_.warnings.back());
  // Not current any more (a paused call that the user left): the limit of one call speaks.
  f_.core->current_call = nullptr;
  EXPECT_EQ(nullptr, core_invite(f_.core, "sip:other@127.0.0.1:5999"));
  EXPECT_EQ("Sorry, we have reached the maximum number of simultaneous calls", f_.warnings.back());
  EXPECT_EQ(1u, bctbx_list_size(f_.core->calls));
  // Put back before the call is ended, so that the core again knows it as the current one.
  f_.core->current_call = first;
  terminate_call(f_.core, first);
}

}  // namespace
