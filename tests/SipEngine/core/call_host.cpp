// A second engine for call tests, in its own process (the SIP layer is process-wide): registers
// an account at a registrar on 127.0.0.1, answers the first call, and prints what happens.
//   core_call_host <registrar port> <user> <password>
// Output lines: "registered", "state <n> <text>" for each call state, then "log <direction>
// <status> <duration>" when the call ends. Exit 0 after the call's log, 1 on time-out.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/SipEngine/core/call_fixture.h"

namespace {

constexpr int kRunLimitMs = 30000;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <registrar port> <user> <password>\n", argv[0]);
    return 2;
  }
  call_test::CallFixture host;
  if (!host.core) return 1;
  host.on_state = [](SipCall*, int state) { say("state " + std::to_string(state)); };
  host.add_account(argv[2], argv[3], std::string("127.0.0.1:") + argv[1]);
  if (!host.iterate_until([&] { return host.registered(); }, 5000)) return 1;
  say("registered");
  // Rings a moment before answering, as a person would: answered at once, the 180 and the 200
  // can cross in the proxy and the caller never sees it ring.
  std::chrono::steady_clock::time_point ringing_since{};
  const bool answered = host.iterate_until(
      [&] {
        SipCall* call = host.call();
        if (call && call_get_state(call) == CallIncomingReceived) {
          const auto now = std::chrono::steady_clock::now();
          if (ringing_since == std::chrono::steady_clock::time_point{}) ringing_since = now;
          if (now - ringing_since >= std::chrono::milliseconds(300)) accept_call(host.core, call, nullptr);
        }
        return !host.logs.empty();
      },
      kRunLimitMs);
  if (!answered) return 1;
  const call_test::LogEvent& log = host.logs.front();
  say("log " + std::to_string(log.direction) + " " + std::to_string(log.status) + " " + std::to_string(log.duration));
  return 0;
}
