#pragma once
// coturn on 127.0.0.1 (or on an address of a network namespace the test made) as STUN and TURN
// server with one long-term user, on its own free ports, run as nobody and stopped by its pid.
#include <memory>
#include <string>
#include <vector>

#include "testing/support/peer_process.h"

namespace pjnath_testing {

class TurnServer {
 public:
  static constexpr const char* kUser = "alice";
  static constexpr const char* kPassword = "secret";

  // False when turnserver could not be started or did not listen in time. run_in: the
  // `ip netns exec` prefix of the namespace that holds address.
  bool start(const std::string& address = "127.0.0.1", const std::vector<std::string>& run_in = {});
  int port() const { return port_; }
  // The relayed addresses' ports lie in [relay_min, relay_max].
  int relay_min() const { return relay_min_; }
  int relay_max() const { return relay_min_ + kRelayPorts - 1; }
  std::string address() const { return address_ + ":" + std::to_string(port_); }
  std::string log() const { return process_.log(); }

 private:
  testing_support::TempDir dir_{"pjnath-turn"};
  testing_support::PeerProcess process_;
  static constexpr int kRelayPorts = 20;
  int port_ = 0;
  int relay_min_ = 0;
  std::string address_ = "127.0.0.1";
};

}  // namespace pjnath_testing
