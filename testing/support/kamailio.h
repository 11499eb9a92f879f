#pragma once
// kamailio as registrar and proxy with digest auth, for one test, on 127.0.0.1 (or an address inside
// a network namespace of the test's own); realm: the address it listens on.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testing/support/peer_process.h"

namespace testing_support {

struct KamailioOptions {
  bool qop_auth = false;  // challenge with qop="auth" (kamailio's default has no qop)
  // User to password, letters and digits only; none: 1001/pw1001, 1002/pw1002, 1003/pw1003.
  std::map<std::string, std::string> users;
  // The account-server simulator's SQLite file (an absolute path): when set, the users are its
  // accounts, read at each challenge, and `users` is not used.
  std::string accounts_db;
  // Prefixes of a dialled number that come off before the lookup when 11 digits (a mobile number)
  // or 5 (a service number) follow, as the service's server takes off its caller-ID prefixes
  // ("90"; "50" and "30" on the test server).
  std::vector<std::string> strip_prefixes;
  // More module parameters, such as modparam("registrar", "max_expires", 4) for short registrations.
  std::string extra_modparams;
  // Where it listens; an address other than loopback only inside a network namespace of the
  // test's own, whose `ip netns exec` prefix goes in run_in.
  std::string address = "127.0.0.1";
  std::vector<std::string> run_in;
};

class Kamailio {
 public:
  Kamailio() = default;
  // Starts it on a free port and waits until it listens; false (with the log kept) on failure,
  // also for users or prefixes that are not plain letters and digits, or an accounts file whose
  // path is not plain.
  bool start(const KamailioOptions& options = {});
  void stop();
  int port() const { return port_; }
  std::string address() const { return listen_address_ + ":" + std::to_string(port_); }
  std::string log() const { return process_.log(); }
  // The registrar's location table as `kamcmd ul.dump` prints it (every binding's Contact).
  std::string bindings() const;

 private:
  std::unique_ptr<TempDir> dir_;
  PeerProcess process_;
  int port_ = -1;
  std::string listen_address_ = "127.0.0.1";
};

// Path of a file under testing/ in the source tree.
std::string testing_file(const std::string& relative);

}  // namespace testing_support
