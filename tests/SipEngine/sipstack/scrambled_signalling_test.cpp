// Registration and calls of our stack through the scrambling relay and kamailio, in plain,
// account and key mode, with a sipp callee and caller registered directly at kamailio.
#include <string>

#include <gtest/gtest.h>

#include <eXosip2/eXtl.h>

#include "SipEngine/scrambling/scrambling_settings.h"
#include "testing/support/kamailio.h"
#include "testing/support/ports.h"
#include "testing/support/scramble_relay.h"
#include "tests/SipEngine/sipstack/sip_test_phone.h"
#include "tests/SipEngine/sipstack/sipp_scenarios.h"

namespace {

using testing_support::Kamailio;
using testing_support::PeerProcess;
using testing_support::RelayOptions;
using testing_support::ScrambleRelayProcess;
using testing_support::TempDir;

// One run of the suite; the mode text goes to the relay unchanged and also names the test
// instance.
struct ModeCase {
  const char* mode;
};

// Sets the phone's process-wide scrambling and the relay to the same mode, then starts kamailio,
// the relay and the phone. Every test runs once per mode with the same steps, so a difference
// between modes points at the framing.
class ScrambledSignalling : public ::testing::TestWithParam<ModeCase> {
 protected:
  void SetUp() override {
    const std::string mode = GetParam().mode;
    // The settings outlive a test, so both flags are cleared before the one this mode needs is
    // set; plain mode needs neither.
    set_account_encryption(0);
    set_sip_key_encryption(0);
    // The account and key given here must equal the ones set on the phone side below, or the relay
    // cannot read the phone's datagrams.
    RelayOptions relay_options{mode, "1001:pw1001,1002:pw1002", "a key text"};
    if (mode == "account") {
      ASSERT_EQ(set_account_encryption_credentials("1001", "pw1001"), 0);
      set_account_encryption(1);
    } else if (mode == "key") {
      // The length counts the characters of "a key text" without the closing NUL.
      ASSERT_EQ(set_encryption_key("a key text", 10), 0);
      set_sip_key_encryption(1);
    }
    // The relay needs kamailio's port as its upstream, so kamailio has to be running first.
    ASSERT_TRUE(kamailio_.start()) << kamailio_.log();
    ASSERT_TRUE(relay_.start(kamailio_.port(), relay_options)) << relay_.log();
    ASSERT_TRUE(phone_.start());
  }

  void TearDown() override {
    // The phone stops while its mode is still set; clearing the flags first could let it send a
    // datagram in a form the relay does not expect.
    phone_.stop();
    set_account_encryption(0);
    set_sip_key_encryption(0);
  }

  // Registers sipp as `user` directly at kamailio from `port`; true when it got its 200.
  bool register_sipp(const std::string& user, int port) {
    // The password is derived from the user name, so "1002" registers with "pw1002". Waiting for
    // sipp to exit also frees the port, which the caller then reuses for the call scenario.
    const std::vector<std::string> argv = sipp_argv(
        "reg.xml", {kamailio_.address(), "-key", "user", user, "-au", user, "-ap", "pw" + user, "-p",
                    std::to_string(port)});
    return testing_support::run_to_completion(argv, dir_.file("reg-" + user + ".log"), 20000) == 0;
  }

  TempDir dir_{"scrambled-signalling"};
  Kamailio kamailio_;
  ScrambleRelayProcess relay_;
  SipTestPhone phone_;
};

TEST_P(ScrambledSignalling, RegistersThroughTheRelayAndLearnsItsPortFromRport) {
  udp_tl_masquerade_contact("127.0.0.1", 0);  // learned ports show up with a public address set
  ASSERT_EQ(phone_.register_account("1001", "pw1001", relay_.address()), 200) << relay_.log();

  const std::string from_phone = "phone>server 127.0.0.1:" + std::to_string(phone_.port());
  EXPECT_FALSE(relay_.lines_with(from_phone).empty()) << relay_.log();
  if (std::string(GetParam().mode) == "account") {
    // The relay can log the user name and the SIP method together only after it has taken the
    // account frame apart.
    EXPECT_FALSE(relay_.lines_with("user=1001 | REGISTER").empty()) << relay_.log();
  }
  EXPECT_FALSE(relay_.lines_with("| SIP/2.0 200 OK").empty()) << relay_.log();

  char public_ip[64] = "";
  char public_port[16] = "";
  udp_tl_get_masquerade_contact(public_ip, sizeof public_ip, public_port, sizeof public_port);
  // Kamailio sees the request come from the relay's upstream socket, so the rport it returns is
  // the relay's leg port and not the phone's own port.
  EXPECT_EQ(std::string(public_port), std::to_string(relay_.leg_port(phone_.port())));
}

TEST_P(ScrambledSignalling, CallsASippCalleeAndHangsUp) {
  if (!sip_layer_builds_calls()) GTEST_SKIP() << "the SIP layer does not build INVITE dialogs yet";
  const int callee_port = testing_support::free_udp_port();
  ASSERT_TRUE(register_sipp("1002", callee_port));
  PeerProcess callee;
  ASSERT_TRUE(callee.start(sipp_argv("uas.xml", {"-p", std::to_string(callee_port)}), dir_.file("uas.log")));
  ASSERT_TRUE(testing_support::wait_udp_bound_by(callee.pid(), callee_port, 5000));
  ASSERT_EQ(phone_.register_account("1001", "pw1001", relay_.address()), 200) << relay_.log();

  ASSERT_GT(phone_.send_invite("1001", "1002", relay_.address()), 0);
  eXosip_event_t* answered = phone_.wait_for({EXOSIP_CALL_ANSWERED, EXOSIP_CALL_REQUESTFAILURE,
                                              EXOSIP_CALL_SERVERFAILURE, EXOSIP_CALL_GLOBALFAILURE,
                                              EXOSIP_CALL_NOANSWER}, 10000);
  ASSERT_NE(answered, nullptr) << relay_.log();
  ASSERT_EQ(answered->type, EXOSIP_CALL_ANSWERED) << response_status(answered) << relay_.log();
  // The 180 and 200 of the call's Call-ID set the RTP mask.
  EXPECT_EQ(scrambling::rtp_xor_byte(), static_cast<uint8_t>(answered->response->call_id->number[0]));
  {
    eXosip_lock();
    osip_message_t* ack = nullptr;
    ASSERT_EQ(eXosip_call_build_ack(answered->did, &ack), 0);
    eXosip_call_send_ack(answered->did, ack);
    eXosip_call_terminate(answered->cid, answered->did);
    eXosip_unlock();
  }
  eXosip_event_free(answered);
  EXPECT_EQ(callee.wait(10000), 0) << callee.log() << relay_.log();
  EXPECT_FALSE(relay_.lines_with("| ACK sip:").empty()) << relay_.log();
  EXPECT_FALSE(relay_.lines_with("| BYE sip:").empty()) << relay_.log();
}

TEST_P(ScrambledSignalling, AnswersAnIncomingCallThatKamailioSendsThroughTheRelay) {
  if (!sip_layer_builds_calls()) GTEST_SKIP() << "the SIP layer does not build INVITE dialogs yet";
  ASSERT_EQ(phone_.register_account("1001", "pw1001", relay_.address()), 200) << relay_.log();
  const int caller_port = testing_support::free_udp_port();
  ASSERT_TRUE(register_sipp("1002", caller_port));
  PeerProcess caller;
  ASSERT_TRUE(caller.start(sipp_argv("call.xml", {kamailio_.address(), "-s", "1001", "-key", "user", "1002", "-au",
                                                  "1002", "-ap", "pw1002", "-p", std::to_string(caller_port)}),
                           dir_.file("call.log")));

  eXosip_event_t* invite = phone_.wait_for({EXOSIP_CALL_INVITE}, 10000);
  ASSERT_NE(invite, nullptr) << relay_.log() << caller.log();
  EXPECT_EQ(scrambling::rtp_xor_byte(), static_cast<uint8_t>(invite->request->call_id->number[0]));
  {
    eXosip_lock();
    EXPECT_EQ(eXosip_call_send_answer(invite->tid, 200, nullptr), 0);
    eXosip_unlock();
  }
  eXosip_event_free(invite);
  eXosip_event_free(phone_.wait_for({EXOSIP_CALL_CLOSED}, 10000));
  EXPECT_EQ(caller.wait(10000), 0) << caller.log() << relay_.log();
  EXPECT_FALSE(relay_.lines_with("server>phone").empty());
}

// The lambda names the instances by mode, such as
// Modes/ScrambledSignalling.CallsASippCalleeAndHangsUp/key.
INSTANTIATE_TEST_SUITE_P(Modes, ScrambledSignalling,
                         ::testing::Values(ModeCase{"plain"}, ModeCase{"account"}, ModeCase{"key"}),
                         [](const auto& info) { return std::string(info.param.mode); });

}  // namespace
