/*
 * Runs the Python relay as a child process on a loopback port and answers queries from its log.
 * Call start() first, since the port and the log come from it. lines_with() rereads the whole log
 * on each call, and leg_port() parses the first line it returns.
 */
#include "testing/support/scramble_relay.h"

#include <sstream>

#include "testing/support/kamailio.h"
#include "testing/support/ports.h"

namespace testing_support {

bool ScrambleRelayProcess::start(int upstream_port, const RelayOptions& options) {
  dir_ = std::make_unique<TempDir>("scramble-relay");
  for (int attempt = 0; attempt < 3; ++attempt) {
    port_ = free_udp_port();
    std::vector<std::string> argv = {
        "timeout", "300", "python3", "-B", testing_file("scramble_relay/scramble_relay.py"),
        "--listen", "127.0.0.1:" + std::to_string(port_), "--upstream", "127.0.0.1:" + std::to_string(upstream_port),
        "--mode", options.mode};
    if (!options.accounts_db.empty()) argv.insert(argv.end(), {"--accounts-db", options.accounts_db});
    // Secrets travel in the environment, not on the command line.
    const std::vector<std::string> env = {"SCRAMBLE_RELAY_ACCOUNTS=" + options.accounts,
                                          "SCRAMBLE_RELAY_KEY=" + options.key};
    if (!process_.start(argv, dir_->file("relay.log"), env)) return false;
    // The port was only probed as free, so another process can bind it first. Checking the child's
    // own descendants matters because `timeout` wraps python3; a lost race stops this child and
    // tries another port, three attempts in all.
    if (wait_udp_bound_by(process_.pid(), port_, 5000)) return true;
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
  // A line ending "leg=40112" gives 40112; the first match wins.
  for (const std::string& line : lines_with(from)) return std::stoi(line.substr(line.find(from) + from.size()));
  return -1;
}

}  // namespace testing_support
