#pragma once
// Two media_call_host processes calling each other through kamailio (and the scrambling relay in
// front of it when the mode asks), each playing its tone WAV as the microphone and recording what
// it hears; the recordings measured with sox.
#include <string>
#include <vector>

#include "testing/support/peer_process.h"
#include "testing/support/sox_measure.h"

namespace media_test {

struct CallOptions {
  std::string codec = "PCMU";
  std::string scramble = "plain";     // plain, account, key
  std::vector<std::string> caller_flags;  // further host options of the caller
  std::vector<std::string> callee_flags;  // and of the callee
  std::vector<std::string> extra_env;     // "NAME=value" for both hosts
};

struct HostRun {
  int exit_code = -1;
  std::string log;
};

struct CallResult {
  HostRun caller, callee;
  std::string caller_heard, callee_heard;  // WAV paths
  std::string peers_log;                  // kamailio and the relay, for failure messages
};

// The caller (1001, tone_a) calls the callee (1002, tone_b).
CallResult RunCall(const testing_support::TempDir& dir, const CallOptions& options);

using testing_support::Measure;
using testing_support::MeasureWav;

// Both hosts exited 0; otherwise fails with their logs and the peers' (a gtest assertion).
void ExpectCallEnded(const CallResult& call);

// One second from `start` of a recording holds `frequency` at a fair level; a failure carries
// sox's figures and both hosts' logs.
void ExpectTone(const std::string& wav, double start, double frequency, const std::string& what,
                const CallResult& call);

}  // namespace media_test
