/*
 * Runs coturn as a child process with its files in a temporary directory, and reports success only
 * once its UDP port is bound.
 */
#include "tests/deps/pjnath/turn_server.h"

#include <sys/stat.h>

#include "testing/support/ports.h"

namespace pjnath_testing {

bool TurnServer::start(const std::string& address, const std::vector<std::string>& run_in) {
  address_ = address;
  // First port of the relay range: 50000 here would make relay_max() 50019.
  relay_min_ = testing_support::free_udp_port(kRelayPorts);
  port_ = testing_support::free_udp_port(1);
  const std::string db = dir_.file("db");
  mkdir(db.c_str(), 0777);
  // The umask can narrow mkdir's mode; chmod sets it in full, so that nobody can write the
  // database and pid file.
  chmod(db.c_str(), 0777);
  const std::string user = std::string(kUser) + ":" + kPassword;
  std::vector<std::string> argv = run_in;
  // run_in stays in front so it wraps the whole command; stdbuf flushes each line, keeping the log
  // current.
  argv.insert(argv.end(),
              {"runuser", "-u", "nobody", "--", "stdbuf", "-oL", "turnserver", "-n", "-L", address, "-E", address, "-p",
               std::to_string(port_), "--min-port", std::to_string(relay_min()), "--max-port",
               std::to_string(relay_max()), "-a", "-u", user, "-r", "test.local", "-f",
               "--allow-loopback-peers", "--no-tls", "--no-dtls", "--no-cli", "--no-rfc5780", "--no-tcp-relay",
               "--userdb", db + "/turndb", "--pidfile", db + "/turnserver.pid", "--log-file", "stdout",
               "--simple-log"});
  const bool started = process_.start(argv, dir_.file("turnserver.log"));
  return started && testing_support::wait_udp_bound_by(process_.pid(), port_, 5000);
}

}  // namespace pjnath_testing
