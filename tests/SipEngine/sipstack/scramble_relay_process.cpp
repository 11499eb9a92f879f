/*
 * Runs the Python relay as a child process between the phone and the upstream SIP server, and
 * answers questions about it from its log. Starting picks a free UDP port, launches the script and
 * waits until that process has bound the port. The log queries read the whole log afresh on each
 * call, so a test can poll them. The last two functions build command lines for sipp scenarios.
 */
#include "tests/SipEngine/sipstack/scramble_relay_process.h"

#include <sstream>

#include "testing/support/kamailio.h"
#include "testing/support/ports.h"

bool ScrambleRelayProcess::start(int upstream_port, const RelayOptions& options) {
  dir_ = std::make_unique<testing_support::TempDir>("scramble-relay");
  // Another process may take the port between the lookup and the relay's bind, so a relay that
  // does not bind within 5000 ms is stopped and tried again on a new port, three times in all. A
  // process that cannot be launched ends the loop at once.
  for (int attempt = 0; attempt < 3; ++attempt) {
    port_ = testing_support::free_udp_port();
    const std::vector<std::string> argv = {
        "timeout", "300", "python3", "-B", testing_support::testing_file("scramble_relay/scramble_relay.py"),
        "--listen", "127.0.0.1:" + std::to_string(port_), "--upstream", "127.0.0.1:" + std::to_string(upstream_port),
        "--mode", options.mode};
    // Secrets travel in the environment, not on the command line.
    const std::vector<std::string> env = {"SCRAMBLE_RELAY_ACCOUNTS=" + options.accounts,
                                          "SCRAMBLE_RELAY_KEY=" + options.key};
    if (!process_.start(argv, dir_->file("relay.log"), env)) return false;
    if (testing_support::wait_udp_bound_by(process_.pid(), port_, 5000)) return true;
    process_.stop();
  }
  return false;
}

std::vector<std::string> ScrambleRelayProcess::lines_with(const std::string& needle) const {
  std::vector<std::string> found;
  std::istringstream in(log());
  for (std::string line; std::getline(in, line);)
    if (line.find(needle) != std::string::npos) found.push_back(line);
  return found;
}

int ScrambleRelayProcess::leg_port(int phone_port) const {
  const std::string from = "phone>server 127.0.0.1:" + std::to_string(phone_port) + " leg=";
  for (const std::string& line : lines_with(from)) return std::stoi(line.substr(line.find(from) + from.size()));
  return -1;
}

std::string scenario_path(const std::string& name) {
  return std::string(SOFTPHONE_SOURCE_DIR) + "/tests/SipEngine/sipstack/scenarios/" + name;
}

// With -m 1 sipp exits after one call, so its exit status tells how that call went; timeout ends
// it after 40 seconds otherwise.
std::vector<std::string> sipp_argv(const std::string& scenario, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"timeout", "40", "sipp", "-sf", scenario_path(scenario), "-i", "127.0.0.1",
                                   "-m", "1", "-nostdin", "-trace_err"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}
