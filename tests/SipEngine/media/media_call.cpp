/*
 * Runs a whole two-party call in child processes and hands back what each side logged and
 * recorded. RunCall writes the two tones, starts the registrar and, for a scrambled mode, the
 * relay before it, then the callee and, once that has registered, the caller. The exit codes, logs
 * and recording paths it gathers in a CallResult are what ExpectCallEnded and ExpectTone judge
 * afterwards. Setup failures are not asserted here: they show as exit codes left at -1.
 */
#include "tests/SipEngine/media/media_call.h"

#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

#include "testing/support/kamailio.h"
#include "testing/support/scramble_relay.h"
#include "tests/SipEngine/media/media_pair.h"
#include "tests/deps/voiceengine/audio_analysis.h"

namespace media_test {
namespace {

// Shorter than the 45 s that host_argv gives the timeout command, so finish normally gives up
// first and stops the host itself.
constexpr int kHostLimitMs = 40000;

// Looks for the text anywhere in the log, not for a whole line. Only the sleeps count towards the
// limit: 10000 ms means 500 looks.
bool wait_for_line(const testing_support::PeerProcess& process, const std::string& line, int limit_ms) {
  for (int waited = 0; waited < limit_ms; waited += 20) {
    if (process.log().find(line) != std::string::npos) return true;
    usleep(20 * 1000);
  }
  return false;
}

// Arguments common to both roles. The host keeps the last value of a repeated option, so flags
// appended to this list override those set here.
std::vector<std::string> host_argv(const std::string& registrar, const std::string& user,
                                   const testing_support::TempDir& dir, const std::string& name,
                                   const CallOptions& options) {
  return {"timeout", "45", MEDIA_CALL_HOST, "--registrar", registrar, "--user", user, "--capture",
          dir.file("tone_" + name + ".wav"), "--render", dir.file("heard_" + name + ".wav"), "--codec", options.codec,
          "--scramble", options.scramble};
}

HostRun finish(testing_support::PeerProcess& host) {
  HostRun run;
  run.exit_code = host.wait(kHostLimitMs);
  if (run.exit_code == -1) run.exit_code = host.stop();
  run.log = host.log();
  return run;
}

}  // namespace

// An early return leaves both exit codes at -1, which ExpectCallEnded reports as a failure.
CallResult RunCall(const testing_support::TempDir& dir, const CallOptions& options) {
  CallResult result;
  WriteToneWav(dir.file("tone_a.wav"), 600, 30);
  WriteToneWav(dir.file("tone_b.wav"), 1000, 30);
  testing_support::Kamailio kamailio;
  if (!kamailio.start()) {
    result.peers_log = kamailio.log();
    return result;
  }
  // Declared outside the branch so that the relay outlives both hosts and its log can still be
  // read at the end.
  testing_support::ScrambleRelayProcess relay;
  std::string registrar = kamailio.address();
  if (options.scramble != "plain") {
    testing_support::RelayOptions relay_options;
    relay_options.mode = options.scramble;
    relay_options.accounts = "1001:pw1001,1002:pw1002";
    relay_options.key = "a key of both ends";
    if (!relay.start(kamailio.port(), relay_options)) return result;
    registrar = relay.address();
  }
  std::vector<std::string> env = options.extra_env;
  // The engines log everything; the lines reach a test's output only when it fails.
  env.push_back("MEDIA_HOST_KEY=a key of both ends");
  env.push_back("MEDIA_HOST_LOG=1");
  testing_support::PeerProcess callee, caller;
  auto callee_argv = host_argv(registrar, "1002", dir, "b", options);
  callee_argv.push_back("--answer");
  callee_argv.insert(callee_argv.end(), options.callee_flags.begin(), options.callee_flags.end());
  // The password must stay the last entry: env.back() is overwritten below to give the caller its
  // own.
  env.push_back("MEDIA_HOST_PASSWORD=pw1002");
  callee.start(callee_argv, dir.file("callee.log"), env);
  env.back() = "MEDIA_HOST_PASSWORD=pw1001";
  // A call to 1002 can be routed only once the registrar knows its contact.
  if (wait_for_line(callee, "registered", 10000)) {
    auto caller_argv = host_argv(registrar, "1001", dir, "a", options);
    caller_argv.insert(caller_argv.end(), {"--call", "1002"});
    caller_argv.insert(caller_argv.end(), options.caller_flags.begin(), options.caller_flags.end());
    caller.start(caller_argv, dir.file("caller.log"), env);
    result.caller = finish(caller);
  }
  // Collected after the caller, whose hang-up is what ends the callee's run.
  result.callee = finish(callee);
  result.caller_heard = dir.file("heard_a.wav");
  result.callee_heard = dir.file("heard_b.wav");
  result.peers_log = kamailio.log() + (options.scramble != "plain" ? relay.log() : "");
  return result;
}

// A failed ASSERT leaves only this function; the calling test goes on.
void ExpectCallEnded(const CallResult& call) {
  ASSERT_EQ(call.caller.exit_code, 0) << call.caller.log << call.callee.log << call.peers_log;
  ASSERT_EQ(call.callee.exit_code, 0) << call.callee.log;
}

void ExpectTone(const std::string& wav, double start, double frequency, const std::string& what,
                const CallResult& call) {
  // The level from sox; the tone's share of the power from a DFT at its frequency, which a short
  // glitch of a loaded machine does not move as much as sox's rough frequency.
  const auto measure = MeasureWav(wav, start, 1.0);
  // Offsets count samples at 16 kHz: a start of 1.5 becomes sample 24000.
  const auto samples = voice_test::Slice(voice_test::ReadWav(wav), static_cast<size_t>(start * 16000), 16000);
  EXPECT_GT(voice_test::ToneShare(samples, 16000, frequency), 0.5)
      << what << "\n" << measure.sox_output << call.caller.log << call.callee.log;
  EXPECT_GT(measure.rms_db, -45) << what;
}

}  // namespace media_test
