// sipcall, the command-line host, in the flows people and the demo use: two hosts through
// kamailio, plain and in account scrambling mode through the scrambling relay; a sipp caller that
// holds, resumes, sends DTMF and hangs up; two hosts each playing a tone WAV and recording what
// they hear; an echo host playing back a caller's speech; a call that fails; a registrar that never answers; several calls in a row; a late
// answer to its BYE; and its command line with its secrets.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "testing/support/files.h"
#include "testing/support/kamailio.h"
#include "testing/support/scramble_relay.h"
#include "testing/support/sipcall_process.h"
#include "testing/support/sox_measure.h"
#include "testing/support/speech_wav.h"
#include "tests/SipEngine/media/media_call.h"
#include "tests/deps/voiceengine/audio_analysis.h"
#include "tests/examples/tone_wav.h"

namespace {

using testing_support::Kamailio;
using testing_support::PeerProcess;
using testing_support::RelayOptions;
using testing_support::ScrambleRelayProcess;
using testing_support::SipcallProcess;
using testing_support::TempDir;

const std::vector<std::string> kFlowEvents = {"registration", "new_call", "ringing", "connected", "paused",
                                              "paused_by_remote", "resume", "resume_by_remote", "dtmf", "ended",
                                              "failed:"};

// Caller 1001 calls 1002 through `server`: DTMF, hold at 1 s, resume at 2 s, hang-up at 3 s.
void expect_two_host_call(const std::string& server, const std::vector<std::string>& extra) {
  SipcallProcess callee, caller;
  std::vector<std::string> callee_args = {"--server", server, "--user", "1002", "--answer", "--answer-after", "1"};
  callee_args.insert(callee_args.end(), extra.begin(), extra.end());
  ASSERT_GT(callee.start("callee", "pw1002", callee_args), 0);
  ASSERT_TRUE(callee.wait_line("registration 2 200", 8000)) << callee.log();
  std::vector<std::string> caller_args = {"--server", server, "--user", "1001", "--call", "1002", "--dtmf", "1*",
                                          "--hold-after", "1", "--resume-after", "2", "--hangup-after", "3"};
  caller_args.insert(caller_args.end(), extra.begin(), extra.end());
  ASSERT_GT(caller.start("caller", "pw1001", caller_args), 0);
  EXPECT_EQ(0, caller.wait(20000)) << caller.log();
  EXPECT_EQ(0, callee.wait(10000)) << callee.log();
  EXPECT_EQ("registration 1 100, registration 2 200, new_call 0 1002 0, ringing 0, connected, paused, resume, ended, "
            "registration 3 99",
            caller.events(kFlowEvents))
      << caller.log();
  EXPECT_EQ("registration 1 100, registration 2 200, new_call 1 1001 0, connected, dtmf 49 1, dtmf 42 *, "
            "paused_by_remote, resume_by_remote, ended, registration 3 99",
            callee.events(kFlowEvents))
      << callee.log();
  EXPECT_NE(std::string::npos, caller.events({"report"}).find("report from=1001 to=1002 status=0 direction=0"));
  const bool prefers_pcma = std::find(extra.begin(), extra.end(), "PCMA") != extra.end();
  if (prefers_pcma) {
    EXPECT_NE(std::string::npos, callee.log().find("mime:PCMA")) << callee.log();
  }
}

// Where a verbose host's log shows a 200 it received for a BYE, or npos.
size_t received_bye_answer(const std::string& log) {
  const std::string received = "Received message: \nSIP/2.0 200 OK\r\n";
  for (size_t at = log.find(received); at != std::string::npos; at = log.find(received, at + 1)) {
    const size_t cseq = log.find("\nCSeq: ", at);
    const size_t end = cseq == std::string::npos ? cseq : log.find('\r', cseq);
    if (end != std::string::npos && log.compare(end - 4, 4, " BYE") == 0) return at;
  }
  return std::string::npos;
}

class SipcallTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kamailio_.start()) << kamailio_.log(); }

  // Starts 1002 answering, with the extra options, and waits for its registration; its SIP port.
  int start_answering(SipcallProcess* host, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> arguments = {"--server", kamailio_.address(), "--user", "1002", "--answer"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const int port = host->start("host", "pw1002", arguments);
    return port > 0 && host->wait_line("registration 2 200", 8000) ? port : -1;
  }
  // A sipp caller of testing/sipp/calls calling port, run to its end; its exit status.
  int run_sipp_caller(int port, const std::string& scenario, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> argv = {"timeout", "30", "sipp", "127.0.0.1:" + std::to_string(port), "-sf",
                                     testing_support::testing_file("sipp/calls/" + scenario), "-i", "127.0.0.1",
                                     "-p", std::to_string(testing_support::free_udp_port()), "-nostdin"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    PeerProcess sipp;
    if (!sipp.start(argv, sipp_dir_.file("sipp.log"))) return -1;
    const int status = sipp.wait(20000);
    if (status != 0) ADD_FAILURE() << sipp.log();
    return status;
  }

  Kamailio kamailio_;
  TempDir sipp_dir_;
};

// Both prefer PCMA, which the engine lists after other codecs: the call runs on it.
TEST_F(SipcallTest, TwoHostsCallThroughKamailio) {
  expect_two_host_call(kamailio_.address(), {"--codec", "PCMA", "--verbose"});
}

class SipcallThroughRelay : public SipcallTest, public ::testing::WithParamInterface<const char*> {};

// The relay stands for the service's server in front of kamailio, in each of its framings.
TEST_P(SipcallThroughRelay, TwoHostsCall) {
  const std::string mode = GetParam();
  ScrambleRelayProcess relay;
  RelayOptions options;
  options.mode = mode;
  options.accounts = "1001:pw1001,1002:pw1002";
  options.key = "a key text";
  ASSERT_TRUE(relay.start(kamailio_.port(), options)) << relay.log();
  TempDir dir;
  const std::string key_file = dir.file("key");
  std::ofstream(key_file) << options.key << "\n";
  expect_two_host_call(relay.address(), {"--scramble", mode, "--key-file", key_file});
  // Every datagram of both phones came through in the relay's framing.
  const std::string user = mode == "account" ? "user=1001" : "user=";
  EXPECT_FALSE(relay.lines_with(user + " | INVITE").empty()) << relay.log();
  EXPECT_FALSE(relay.lines_with("| SIP/2.0 200").empty()) << relay.log();
  EXPECT_TRUE(relay.lines_with("dropped").empty()) << relay.log();
}

INSTANTIATE_TEST_SUITE_P(Modes, SipcallThroughRelay, ::testing::Values("plain", "account", "key"));

TEST_F(SipcallTest, AnswersASippCallerThatHoldsResumesSendsDtmfAndHangsUp) {
  SipcallProcess host;
  const int port = start_answering(&host);
  ASSERT_GT(port, 0) << host.log();
  EXPECT_EQ(0, run_sipp_caller(port, "uac_remote_hold.xml", {"-m", "1"}));
  EXPECT_EQ(0, host.wait(10000)) << host.log();
  EXPECT_EQ("registration 1 100, registration 2 200, new_call 1 Caller 0, connected, paused_by_remote, "
            "resume_by_remote, dtmf 53 5, dtmf 35 #, ended, registration 3 99",
            host.events(kFlowEvents))
      << host.log();
}

// Each host's microphone is its tone file; each recording holds the other side's tone.
TEST_F(SipcallTest, TwoHostsHearEachOthersToneWav) {
  TempDir dir;
  make_tone_wav(dir.file("tone_1001.wav"), 600);
  make_tone_wav(dir.file("tone_1002.wav"), 1000);
  SipcallProcess callee, caller;
  ASSERT_GT(callee.start("callee", "pw1002",
                         {"--server", kamailio_.address(), "--user", "1002", "--answer", "--play",
                          dir.file("tone_1002.wav"), "--record", dir.file("heard_1002.wav")}),
            0);
  ASSERT_TRUE(callee.wait_line("registration 2 200", 8000)) << callee.log();
  ASSERT_GT(caller.start("caller", "pw1001",
                         {"--server", kamailio_.address(), "--user", "1001", "--call", "1002", "--hangup-after", "4",
                          "--play", dir.file("tone_1001.wav"), "--record", dir.file("heard_1001.wav")}),
            0);
  ASSERT_EQ(0, caller.wait(20000)) << caller.log();
  ASSERT_EQ(0, callee.wait(10000)) << callee.log();
  expect_tone(dir.file("heard_1002.wav"), 1.5, 600, "the caller's tone heard by the callee");
  expect_tone(dir.file("heard_1001.wav"), 1.5, 1000, "the callee's tone heard by the caller");
}

// The echo host plays back what it hears a second later: the caller's speech comes back after a
// quiet second, and silence follows it.
TEST_F(SipcallTest, EchoHostPlaysBackWhatItHearsASecondLater) {
  TempDir dir;
  const double spoken = testing_support::make_speech_wav(dir.file("speech.wav"), "one two three four five", 4);
  ASSERT_GT(spoken, 1.0) << "espeak-ng made the speech";
  SipcallProcess echo, caller;
  ASSERT_GT(echo.start("echo", "pw1002", {"--server", kamailio_.address(), "--user", "1002", "--answer", "--echo"}), 0);
  ASSERT_TRUE(echo.wait_line("registration 2 200", 8000)) << echo.log();
  ASSERT_GT(caller.start("caller", "pw1001",
                         {"--server", kamailio_.address(), "--user", "1001", "--call", "1002", "--hangup-after", "5",
                          "--play", dir.file("speech.wav"), "--record", dir.file("heard.wav")}),
            0);
  ASSERT_EQ(0, caller.wait(20000)) << caller.log();
  ASSERT_EQ(0, echo.wait(10000)) << echo.log();
  using testing_support::MeasureWav;
  const testing_support::Measure before = MeasureWav(dir.file("heard.wav"), 0.1, 0.7);
  const testing_support::Measure echoed = MeasureWav(dir.file("heard.wav"), 1.2, spoken - 0.4);
  const testing_support::Measure after = MeasureWav(dir.file("heard.wav"), spoken + 1.5, 1.0);
  EXPECT_LT(before.rms_db, -60) << before.sox_output;
  EXPECT_GT(echoed.rms_db, -35) << echoed.sox_output;
  EXPECT_LT(after.rms_db, -60) << after.sox_output;
}

TEST_F(SipcallTest, RefusedCallIsNamedAndExitsWithItsStatus) {
  SipcallProcess host;
  ASSERT_GT(host.start("host", "pw1001", {"--server", kamailio_.address(), "--user", "1001", "--call", "1003"}), 0);
  EXPECT_EQ(4, host.wait(15000)) << host.log();
  EXPECT_TRUE(host.has_line("call_failed 404")) << host.log();
  EXPECT_TRUE(host.has_line("failed: call refused: not found (code 404)")) << host.log();
}

TEST_F(SipcallTest, RefusedRegistrationIsNamedAndExitsWithItsStatus) {
  SipcallProcess host;
  ASSERT_GT(host.start("host", "wrong", {"--server", kamailio_.address(), "--user", "1001", "--answer"}), 0);
  EXPECT_EQ(3, host.wait(15000)) << host.log();
  EXPECT_TRUE(host.has_line("failed: could not register: wrong credentials (code 403)")) << host.log();
}

// One answering host takes a caller's calls one after the other, then unregisters once.
TEST_F(SipcallTest, AnswersAsManyCallsAsAskedFor) {
  SipcallProcess host;
  const int port = start_answering(&host, {"--calls", "2"});
  ASSERT_GT(port, 0) << host.log();
  EXPECT_EQ(0, run_sipp_caller(port, "uac_hangup.xml", {"-m", "2", "-l", "1"}));  // one after the other
  EXPECT_EQ(0, host.wait(10000)) << host.log();
  EXPECT_EQ("registration 1 100, registration 2 200, new_call 1 Caller 0, connected, ended, new_call 1 Caller 0, "
            "connected, ended, registration 3 99",
            host.events(kFlowEvents))
      << host.log();
}

// The host hangs up and the caller answers its BYE late: the host is still there to take the
// answer, so the caller never stays in the call.
TEST_F(SipcallTest, WaitsForTheAnswerToItsByeBeforeEnding) {
  SipcallProcess host;
  const int port = start_answering(&host, {"--hangup-after", "1", "--verbose"});
  ASSERT_GT(port, 0) << host.log();
  EXPECT_EQ(0, run_sipp_caller(port, "uac_late_bye_answer.xml", {"-m", "1"}));
  EXPECT_EQ(0, host.wait(10000)) << host.log();
  const std::string log = host.log();
  const size_t answer = received_bye_answer(log);
  ASSERT_NE(std::string::npos, answer) << log;
  EXPECT_LT(answer, log.find("engine 3")) << log;  // before the engine ended
}

// The registrar never answers: the host follows the engine's own retry, then names the failure.
TEST(SipcallRegistration, SilentServerIsFollowedUntilTheTimeout) {
  int port = 0;
  const int silent = testing_support::loopback_udp_socket(&port);
  SipcallProcess host;
  ASSERT_GT(host.start("host", "pw1001", {"--server", "127.0.0.1:" + std::to_string(port), "--user", "1001",
                                          "--answer", "--timeout", "12"}),
            0);
  EXPECT_EQ(3, host.wait(30000)) << host.log();
  close(silent);
  EXPECT_EQ("registration 1 100, registration 4 0, registration failed: no answer from the server (code 0); "
            "the engine tries again, registration 1 100, failed: could not register: no answer from the server "
            "(code 0)",
            host.events({"registration", "failed:"}))
      << host.log();
}

// A secret is never taken from the command line, nor echoed when given there, and a host without
// a password does not start.
TEST(SipcallCommandLine, SecretsOnlyFromTheEnvironmentOrAFile) {
  TempDir dir;
  const std::vector<std::string> common = {"--server", "127.0.0.1:5070", "--user", "1001"};
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--answer", "--password", "s3cret"}, std::vector<std::string>{"--answer", "--password=s3cret"},
        std::vector<std::string>{"--answer", "--key=s3cret"}, std::vector<std::string>{"--answer", "--pasword=s3cret"},
        std::vector<std::string>{"--answer"}, std::vector<std::string>{"--answer", "--call", "1002"}}) {
    std::vector<std::string> argv = {"env", "-u", "SIPCALL_PASSWORD", SIPCALL_PATH};
    argv.insert(argv.end(), common.begin(), common.end());
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(2, testing_support::run_to_completion(argv, dir.file("out.log"), 5000)) << arguments.back();
    const std::string out = testing_support::read_file(dir.file("out.log"));
    EXPECT_EQ(std::string::npos, out.find("s3cret")) << out;
    EXPECT_NE(std::string::npos, out.find("Exit status: 0 the flow completed")) << out;
  }
}

// The password and the key are gone from the running host's environment, as /proc shows it.
TEST(SipcallCommandLine, SecretsLeaveTheEnvironmentOnceRead) {
  int port = 0;
  const int silent = testing_support::loopback_udp_socket(&port);
  TempDir dir;
  PeerProcess host;
  ASSERT_TRUE(host.start({SIPCALL_PATH, "--server", "127.0.0.1:" + std::to_string(port), "--user", "1001",
                          "--answer", "--scramble", "key", "--local", "127.0.0.1", "--timeout", "5"},
                         dir.file("host.log"), {"SIPCALL_PASSWORD=pw-in-the-env", "SIPCALL_KEY=key-in-the-env"}));
  for (int waited = 0; waited < 5000 && host.log().find("engine 1") == std::string::npos; waited += 20)
    usleep(20 * 1000);
  const std::string environment = testing_support::read_file("/proc/" + std::to_string(host.pid()) + "/environ");
  host.stop();
  close(silent);
  EXPECT_NE(std::string::npos, host.log().find("engine 1")) << host.log();
  EXPECT_FALSE(environment.empty());
  EXPECT_EQ(std::string::npos, environment.find("pw-in-the-env"));
  EXPECT_EQ(std::string::npos, environment.find("key-in-the-env"));
}

}  // namespace
