#pragma once
// sipcall (examples/sipcall) started as a peer of a test, on 127.0.0.1 or inside a network
// namespace of the test's own, with its event lines kept.
#include <sstream>
#include <string>
#include <vector>

#include "testing/support/peer_process.h"
#include "testing/support/ports.h"

// The test's target defines SIPCALL_PATH, the sipcall program it depends on.
#ifndef SIPCALL_PATH
#error "SIPCALL_PATH names the sipcall program"
#endif

namespace testing_support {

// Where a host runs: the `ip netns exec` prefix of a namespace (none: here), and the address it
// pins (empty: the engine watches the network itself).
struct SipcallPlace {
  std::vector<std::string> run_in;
  std::string local = "127.0.0.1";
};

class SipcallProcess {
 public:
  // The password goes in the environment, as a user would give it. Returns the SIP port.
  int start(const std::string& name, const std::string& password, const std::vector<std::string>& arguments,
            const SipcallPlace& place = {}, const std::vector<std::string>& extra_env = {}) {
    sip_port_ = free_udp_port();
    std::vector<std::string> argv = place.run_in;
    argv.insert(argv.end(), {"timeout", "60", SIPCALL_PATH, "--sip-port", std::to_string(sip_port_)});
    if (!place.local.empty()) argv.insert(argv.end(), {"--local", place.local});
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env = {"SIPCALL_PASSWORD=" + password};
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    if (!process_.start(argv, dir_.file(name + ".log"), env)) return -1;
    return sip_port_;
  }
  int wait(int timeout_ms) { return process_.wait(timeout_ms); }
  int stop() { return process_.stop(); }
  bool wait_line(const std::string& line, int timeout_ms) {
    for (int waited = 0; waited < timeout_ms; waited += 20) {
      if (has_line(line)) return true;
      if (process_.wait(20) != -1) return has_line(line);
    }
    return false;
  }
  int sip_port() const { return sip_port_; }
  std::string log() const { return process_.log(); }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::istringstream in(log());
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  bool has_line(const std::string& wanted) const { return count_lines(wanted) > 0; }
  int count_lines(const std::string& wanted) const {
    int count = 0;
    for (const std::string& line : lines())
      if (line == wanted) ++count;
    return count;
  }
  // The event lines that start with one of the given names, in order, joined by ", ".
  std::string events(const std::vector<std::string>& names) const {
    std::string out;
    for (const std::string& line : lines())
      for (const std::string& name : names)
        if (line == name || line.rfind(name + " ", 0) == 0) {
          out += (out.empty() ? "" : ", ") + line;
          break;
        }
    return out;
  }

 private:
  TempDir dir_{"sipcall"};
  PeerProcess process_;
  int sip_port_ = -1;
};

}  // namespace testing_support
