// The call object on a core without peers: its state machine, ports, the ICE result and its
// settling, the delayed INVITE of the OPTIONS ping, and destination texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "SipEngine/core/network_utils.h"
#include "SipEngine/core/sip_address.h"
#include "tests/SipEngine/core/call_fixture.h"

namespace {

using call_test::CallFixture;

// A destination nobody listens on: the INVITE leaves and stays unanswered.
std::string silent_destination() {
  // The port was free when asked for, so no process is expected to reply from it and the call
  // stays in its outgoing states.
  return "sip:nobody@127.0.0.1:" + std::to_string(testing_support::free_udp_port());
}

TEST(CallStateMachine, RepeatedStateMakesNoCallbackAndReferIsReportedOnly) {
  CallFixture f;
  SipCall* call = core_invite(f.core, silent_destination().c_str());
  ASSERT_NE(nullptr, call);
  // The callbacks made by the invite itself are counted first, so the check below sees only what
  // the repeated state adds.
  const size_t reported = f.states.size();
  call_set_state(call, CallOutgoingProgress, "again");
  EXPECT_EQ(reported, f.states.size());
  // CallRefered reaches the state callback but is not stored: the call still answers
  // CallOutgoingProgress afterwards.
  call_set_state(call, CallRefered, "Refered");
  EXPECT_EQ(CallRefered, f.last_state()->state);
  EXPECT_EQ(CallOutgoingProgress, call_get_state(call));
}

TEST(CallStateMachine, EndedCallIsWholeDuringItsCallbackAndGoneAfter) {
  CallFixture f;
  SipCall* call = core_invite(f.core, silent_destination().c_str());
  ASSERT_NE(nullptr, call);
  bool log_kept_before_callback = false;
  // The checks on the ending call sit inside the callback because the call leaves the core's list
  // during terminate_call; its pointer must not be used after that returns.
  f.on_state = [&](SipCall* ended, int state) {
    if (state != CallEnd) return;
    // Both the log callback and the core's log list must already hold the call's log when CallEnd
    // is reported.
    log_kept_before_callback = !f.logs.empty() && core_get_call_logs(f.core) != nullptr;
    EXPECT_EQ(CallEnd, call_get_state(ended));
    EXPECT_NE(nullptr, call_get_log(ended));
  };
  EXPECT_EQ(0, terminate_call(f.core, call));
  EXPECT_TRUE(log_kept_before_callback);
  EXPECT_EQ(nullptr, f.core->calls);
  EXPECT_EQ(-1, terminate_call(f.core, nullptr));  // no call left
  EXPECT_EQ(-1, terminate_all_calls(f.core));
}

TEST(CallStateMachine, StateNames) {
  EXPECT_STREQ("CallIdle", call_state_name(CallIdle));
  EXPECT_STREQ("CallUpdated", call_state_name(CallUpdated));
  // Numbers without a state of their own, a negative one included, give a fixed text and not null,
  // so the result can be printed directly.
  for (int state : {12, 20, 21, 22, -1}) EXPECT_STREQ("undefined state", call_state_name(state));
}

// The search starts at the given port, so getting the same number back means that nothing holds
// it.
bool udp_port_free(int port) { return next_free_udp_port(port) == port; }

// The audio pair stays bound by the call until its channel binds it, so nothing takes it meanwhile.
TEST(CallPorts, StreamsOfOneCallNeverShareAPortAndTheAudioPairIsHeld) {
  CallFixture f;
  // A clash between streams may show only for some choices of ports, so one round would prove
  // little; each round makes and releases a new call.
  for (int round = 0; round < 40; ++round) {
    SIPAddress* from = sip_address_new("sip:me@127.0.0.1");
    SIPAddress* to = sip_address_new("sip:you@127.0.0.1");
    CallParams params = create_default_call_parameters(f.core);
    SipCall* call = call_new_outgoing(f.core, from, to, &params);
    for (int i = 0; i < kCallStreamKinds; ++i) {
      const int port = static_cast<int>(call->ports[i]);
      // Only stream 0, the audio one, has its sockets bound already. Its two ports must therefore
      // look taken (i != 0 is false), while those of the other streams must still look free.
      EXPECT_EQ(i != 0, udp_port_free(port)) << "RTP port of stream " << i;
      EXPECT_EQ(i != 0, udp_port_free(port + 1)) << "RTCP port of stream " << i;
      // Each stream uses its port for RTP and the next one for RTCP, so two streams must lie at
      // least 2 apart: 5000 and 5001 would collide on 5001, while 5000 and 5002 do not.
      for (int j = 0; j < i; ++j) EXPECT_GE(std::abs(port - static_cast<int>(call->ports[j])), 2);
    }
    EXPECT_GE(call->ports[0], 1024u);
    EXPECT_GE(call->ports[1], 2048u);
    EXPECT_GE(call->ports[2], 4096u);
    // Copied before the unref, since the call may no longer be read once its last reference is
    // gone.
    const int audio_port = static_cast<int>(call->ports[0]);
    call_unref(call);  // never added: its log goes with it
    EXPECT_TRUE(udp_port_free(audio_port) && udp_port_free(audio_port + 1)) << "released with the call";
  }
}

TEST(CallIce, AskedForIceTheCallGetsItsIceLink) {
  CallFixture f;
  core_set_ice_enabled(f.core, true);
  SipCall* call = core_invite(f.core, silent_destination().c_str());
  ASSERT_NE(nullptr, call);
  ASSERT_NE(nullptr, call->ice_link);
  EXPECT_NE(nullptr, call->ice_link->transport);
  EXPECT_EQ(CallOutgoingProgress, call_get_state(call));
  ASSERT_NE(nullptr, call->local_media);
  EXPECT_GT(call->local_media->streams[0].port, 0);
}

TEST(CallIce, ResultMovesOnlyARunningCallAndIsSettledByTheIterate) {
  CallFixture f;
  SipCall* call = core_invite(f.core, silent_destination().c_str());
  ASSERT_NE(nullptr, call);
  // In CallOutgoingProgress the result is refused with false and the state stays as it was.
  EXPECT_FALSE(call_set_ice_result(call, true)) << "only a call whose streams run";
  EXPECT_EQ(CallOutgoingProgress, call_get_state(call));
  // No peer answers here, so the running state is written straight into the call. This bypasses
  // call_set_state and its callback.
  call->state.store(CallStreamsRunning);
  ASSERT_TRUE(call_set_ice_result(call, true));
  EXPECT_EQ(CallIceSucceeded, call_get_state(call));
  // Counted after the ICE result was set, so the comparison at the end covers only what
  // core_iterate does when it returns the call to CallStreamsRunning.
  const size_t reported = f.states.size();
  core_iterate(f.core);
  EXPECT_EQ(CallStreamsRunning, call_get_state(call));
  EXPECT_EQ(reported, f.states.size()) << "settled without a state callback";
}

TEST(CallPing, InviteWaitsForTheOptionsAnswerOrTwoSeconds) {
  CallFixture f;
  f.core->ping_with_options = 1;
  // The virtual clock starts before the invite, so that the waiting time is measured on it from
  // the beginning and the test need not sleep.
  platform::clock_use_virtual();
  SipCall* call = core_invite(f.core, silent_destination().c_str());
  ASSERT_NE(nullptr, call);
  ASSERT_NE(nullptr, call->ping_op);
  core_iterate(f.core);
  EXPECT_EQ(CallOutgoingInit, call_get_state(call));
  platform::clock_advance_ms(1000);
  core_iterate(f.core);
  // After 1000 ms the INVITE is still held back; the second 1000 ms makes 2000 ms, and the next
  // iterate moves the call to CallOutgoingProgress without any OPTIONS answer.
  EXPECT_EQ(CallOutgoingInit, call_get_state(call));
  platform::clock_advance_ms(1000);
  core_iterate(f.core);
  EXPECT_EQ(CallOutgoingProgress, call_get_state(call));
}

TEST(CallParameters, VideoFollowsTheMediaFlagsAndCopiesStandApart) {
  CallFixture f;
  CallParams params = create_default_call_parameters(f.core);
  EXPECT_EQ(static_cast<unsigned>(MediaAudio), call_params_get_media_flags(&params));
  EXPECT_FALSE(call_params_get_video(&params));
  CallParams* copy = call_params_copy(&params);
  // Changing the copy must leave the source alone: video is then on in the copy and still off in
  // params.
  call_params_set_media_flags(copy, MediaAudio | MediaVideo);
  EXPECT_TRUE(call_params_get_video(copy));
  EXPECT_FALSE(call_params_get_video(&params));
  call_params_destroy(copy);
  // The core's default flags are read when parameters are created, so a new set carries audio and
  // data.
  core_set_default_media_flags(f.core, MediaAudio | MediaData);
  EXPECT_EQ(static_cast<unsigned>(MediaAudio | MediaData), create_default_call_parameters(f.core).media_flags);
}

TEST(CallDataRelay, ReportsTheNegotiatedDataStream) {
  CallFixture f;
  SIPAddress* from = sip_address_new("sip:me@127.0.0.1");
  SIPAddress* to = sip_address_new("sip:you@127.0.0.1");
  CallParams params = create_default_call_parameters(f.core);
  SipCall* call = call_new_outgoing(f.core, from, to, &params);
  DataRelayInfo info{};
  EXPECT_EQ(-1, call_get_data_relay_info(call, &info)) << "nothing negotiated";
  MediaDescription* media = media_description_new();
  std::snprintf(media->addr, sizeof media->addr, "127.0.0.2");
  // The data stream is the only one and sits at index 0, while the local side is checked against
  // ports[2]. The remote stream must therefore be found by its type and not by the index of the
  // call's port.
  media->nstreams = 1;
  media->streams[0].proto = MEDIA_PROTO_RTP_AVP;
  media->streams[0].type = STREAM_DATA;
  media->streams[0].port = 7078;
  // The call keeps the description from here on; the test does not free it itself.
  call->negotiated_media = media;
  ASSERT_EQ(0, call_get_data_relay_info(call, &info));
  EXPECT_STREQ("127.0.0.2", info.remote_address);
  EXPECT_EQ(7078, info.remote_port);
  // The local relay port lies at least 1024 above the data stream's own port: with ports[2] at
  // 4096 it would be 5120 or more.
  EXPECT_GE(info.local_port, static_cast<int>(call->ports[2]) + 1024);
  call_unref(call);
}

struct Destination {
  const char* text;
  bool with_account;
  const char* expected;  // URI text, or none
};

TEST(CallDestination, TextsBecomeAddresses) {
  const Destination cases[] = {
      {"sip:bob@example.org", false, "sip:bob@example.org"},
      {"bob@example.org", false, "sip:bob@example.org"},
      {"0123 456", false, nullptr},
      {"0123 456", true, "sip:0123456@127.0.0.1"},
      {"+86-10-1234", true, "sip:+86101234@127.0.0.1"},
  };
  CallFixture f;  // the cases without an account come first
  for (const Destination& c : cases) {
    // The account is made at the first case that needs it and then stays the default for the cases
    // after it.
    if (c.with_account && !f.core->default_account) {
      ProxyConfig* account = proxy_config_new();
      proxy_config_set_identity(account, "\"Me\" <sip:1001@127.0.0.1>");
      proxy_config_set_server(account, "sip:127.0.0.1:9");
      ASSERT_EQ(0, core_add_proxy_config(f.core, account));
      core_set_default_proxy(f.core, account);
    }
    SIPAddress* address = resolve_destination(f.core, c.text);
    char* text = address ? sip_address_as_string_uri_only(address) : nullptr;
    if (c.expected)
      EXPECT_STREQ(c.expected, text) << c.text;
    else
      EXPECT_EQ(nullptr, address) << c.text;
    osip_free(text);
    sip_address_destroy(address);
  }
}

// "sip:" and digits go through ENUM, here to the stand-in lookup program of testing/enum.
TEST(CallDestination, TelephoneNumbersResolveThroughEnum) {
  testing_support::TempDir dir("enum");
  // Kept as a std::string, because the pointer from getenv may become invalid once setenv changes
  // PATH.
  const std::string old_path = std::getenv("PATH");
  // The test directory goes in front, so its lookup program is found before an installed one.
  setenv("PATH", (std::string(SOFTPHONE_SOURCE_DIR) + "/testing/enum:" + old_path).c_str(), 1);
  setenv("ENUM_STANDIN_ANSWER", dir.file("answer").c_str(), 1);
  // The stream is a temporary and closes at the end of the statement, so the answer is on disk
  // before the lookup runs. The record name is the number reversed digit by digit: 1234 becomes
  // 4.3.2.1.e164.arpa.
  std::ofstream(dir.file("answer"))
      << "4.3.2.1.e164.arpa has NAPTR record 100 10 \"u\" \"E2U+sip\" \"!^.*$!sip:alice@example.org!\" .\n";
  CallFixture f;
  SIPAddress* address = resolve_destination(f.core, "sip:1234");
  ASSERT_NE(nullptr, address);
  char* text = sip_address_as_string_uri_only(address);
  EXPECT_STREQ("sip:alice@example.org", text);
  osip_free(text);
  sip_address_destroy(address);
  EXPECT_TRUE(f.saw_status("Looking for telephone number destination..."));
  // The answer file is still there, so the null result comes from the program's exit status alone.
  setenv("ENUM_STANDIN_EXIT", "1", 1);
  EXPECT_EQ(nullptr, resolve_destination(f.core, "sip:1234"));
  EXPECT_TRUE(f.saw_status("Could not resolve this number."));
  // The environment belongs to the whole process, so it is put back for the tests that run later.
  unsetenv("ENUM_STANDIN_EXIT");
  unsetenv("ENUM_STANDIN_ANSWER");
  setenv("PATH", old_path.c_str(), 1);
}

}  // namespace
