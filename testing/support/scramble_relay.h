#pragma once
// The scrambling relay (testing/scramble_relay) started for one test, in front of kamailio. It
// stands for the service's server: the phones speak its framing, kamailio speaks plain SIP.
#include <memory>
#include <string>
#include <vector>

#include "testing/support/peer_process.h"

namespace testing_support {

struct RelayOptions {
  std::string mode = "plain";  // plain, account or key
  std::string accounts;        // "user:password,..." of every phone, for account mode
  std::string key;             // key text for key mode
  std::string accounts_db = {};  // in place of `accounts`: the account-server simulator's database
};

class ScrambleRelayProcess {
 public:
  bool start(int upstream_port, const RelayOptions& options);
  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string log() const { return process_.log(); }
  // Log lines containing `needle`, each "seconds text".
  std::vector<std::string> lines_with(const std::string& needle) const;
  // The relay's upstream port for the phone at `phone_port` (its "leg"), or -1 before it spoke.
  int leg_port(int phone_port) const;

 private:
  std::unique_ptr<TempDir> dir_;
  PeerProcess process_;
  int port_ = -1;
};

}  // namespace testing_support
