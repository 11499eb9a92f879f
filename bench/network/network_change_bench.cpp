// Seconds from a change of the phone's address to its new registration: the phone (sipcall,
// watching the network itself) is registered through kamailio in network namespaces of this
// program's own, its address moves at a random moment of the engine's 5 s check, and the time to
// the registrar's 200 for the REGISTER from the new address is one iteration. As root only.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "testing/support/phone_networks.h"
#include "testing/support/sipcall_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::PhoneNetworks;
using testing_support::SipcallPlace;
using testing_support::SipcallProcess;

constexpr const char* kRegistered = "registration 2 200";

bool wait_registrations(const SipcallProcess& phone, int count) {
  for (int waited = 0; waited < 15000; waited += 5) {
    if (phone.count_lines(kRegistered) >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

void IdleMoveToNewRegistration(benchmark::State& state) {
  PhoneNetworks networks;
  if (!networks.start()) {
    state.SkipWithError(("no network namespaces: " + networks.unavailable() + networks.error()).c_str());
    return;
  }
  SipcallProcess phone;
  phone.start("phone", "pw1001",
              {"--server", networks.registrar(), "--user", "1001", "--answer", "--route-probe",
               PhoneNetworks::kServiceAddress, "--timeout", "300"},
              {networks.phone_side(), ""});
  if (!wait_registrations(phone, 1)) {
    state.SkipWithError("the phone did not register");
    return;
  }
  std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int> phase_ms(0, 5000);
  int registrations = 1;
  int last = 2;
  double longest = 0;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(phase_ms(random)));
    const std::string from = "10.77.0." + std::to_string(last);
    const std::string to = "10.77.0." + std::to_string(last == 2 ? 3 : 2);
    const Clock::time_point moved = Clock::now();
    if (!networks.move_phone(from, to) || !wait_registrations(phone, ++registrations)) {
      state.SkipWithError("no new registration after the move");
      return;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - moved).count();
    state.SetIterationTime(seconds);
    longest = std::max(longest, seconds);
    last = last == 2 ? 3 : 2;
  }
  state.counters["longest_s"] = longest;
  phone.stop();
}

BENCHMARK(IdleMoveToNewRegistration)->Iterations(8)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
