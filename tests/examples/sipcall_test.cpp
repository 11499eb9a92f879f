// sipcall, the command-line host, in the flows people and the demo use: two hosts through
// kamailio, plain and in account scrambling mode through the scrambling relay; a sipp caller that
// holds, resumes, sends DTMF and hangs up; two hosts each playing a tone WAV and recording what
// they hear; a call that fails; and its command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "testing/support/kamailio.h"
#include "testing/support/scramble_relay.h"
#include "testing/support/sipcall_process.h"
#include "tests/SipEngine/media/media_call.h"
#include "tests/deps/voiceengine/audio_analysis.h"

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

class SipcallTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kamailio_.start()) << kamailio_.log(); }
  Kamailio kamailio_;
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
  const int port = host.start("host", "pw1002", {"--server", kamailio_.address(), "--user", "1002", "--answer"});
  ASSERT_GT(port, 0);
  ASSERT_TRUE(host.wait_line("registration 2 200", 8000)) << host.log();
  TempDir dir;
  PeerProcess sipp;
  ASSERT_TRUE(sipp.start({"timeout", "30", "sipp", "127.0.0.1:" + std::to_string(port), "-sf",
                          testing_support::testing_file("sipp/calls/uac_remote_hold.xml"), "-i", "127.0.0.1", "-p",
                          std::to_string(testing_support::free_udp_port()), "-m", "1", "-nostdin"},
                         dir.file("sipp.log")));
  EXPECT_EQ(0, sipp.wait(20000)) << sipp.log();
  EXPECT_EQ(0, host.wait(10000)) << host.log();
  EXPECT_EQ("registration 1 100, registration 2 200, new_call 1 Caller 0, connected, paused_by_remote, "
            "resume_by_remote, dtmf 53 5, dtmf 35 #, ended, registration 3 99",
            host.events(kFlowEvents))
      << host.log();
}

void make_tone_wav(const std::string& path, int frequency) {
  ASSERT_EQ(0, testing_support::run_to_completion({"sox", "-n", "-r", "16000", "-b", "16", "-c", "1", path, "synth",
                                                   "3", "sine", std::to_string(frequency), "vol", "0.5"},
                                                  path + ".log", 10000));
}

// A second of `wav` from `start` is mostly `frequency` (a DFT, which a glitch of a loaded machine
// moves less than sox's rough frequency) and loud enough (sox's RMS level).
void expect_tone(const std::string& wav, double start, double frequency, const std::string& what) {
  const media_test::Measure measure = media_test::MeasureWav(wav, start, 1.0);
  const auto samples = voice_test::Slice(voice_test::ReadWav(wav), static_cast<size_t>(start * 16000), 16000);
  EXPECT_GT(voice_test::ToneShare(samples, 16000, frequency), 0.5) << what << "\n" << measure.sox_output;
  EXPECT_GT(measure.rms_db, -45) << what << "\n" << measure.sox_output;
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

TEST_F(SipcallTest, FailedCallExitsWithItsCode) {
  SipcallProcess host;
  ASSERT_GT(host.start("host", "pw1001", {"--server", kamailio_.address(), "--user", "1001", "--call", "1003"}), 0);
  EXPECT_EQ(1, host.wait(15000)) << host.log();
  EXPECT_TRUE(host.has_line("call_failed 404")) << host.log();
  EXPECT_TRUE(host.has_line("failed: call code 404")) << host.log();
}

TEST_F(SipcallTest, RefusedRegistrationExitsWithItsCode) {
  SipcallProcess host;
  ASSERT_GT(host.start("host", "wrong", {"--server", kamailio_.address(), "--user", "1001", "--answer"}), 0);
  EXPECT_EQ(1, host.wait(15000)) << host.log();
  EXPECT_TRUE(host.has_line("failed: registration code 403")) << host.log();
}

// The password is never taken from the command line, and a host without one does not start.
TEST(SipcallCommandLine, PasswordOnlyFromTheEnvironmentOrAFile) {
  TempDir dir;
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--server", "127.0.0.1:5070", "--user", "1001", "--answer", "--password", "pw"},
        std::vector<std::string>{"--server", "127.0.0.1:5070", "--user", "1001", "--answer"},
        std::vector<std::string>{"--server", "127.0.0.1:5070", "--user", "1001", "--answer", "--call", "1002"}}) {
    std::vector<std::string> argv = {"env", "-u", "SIPCALL_PASSWORD", SIPCALL_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(2, testing_support::run_to_completion(argv, dir.file("out.log"), 5000)) << arguments.back();
  }
}

}  // namespace
