#pragma once
// Network namespaces that one test makes for itself, as root, joined by virtual links: the
// addresses it gives exist only inside them, so no packet of the test reaches the machine's own
// networks. Names are unique to the process, so tests run in parallel; every namespace (with its
// links) is removed when the object goes away, also when the test fails, and one left behind by a
// process that died is removed by the next object made.
//
// Programs run inside a namespace through exec_prefix(); stop them (PeerProcess) before the
// namespaces go.
#include <string>
#include <vector>

#include "testing/support/peer_process.h"

namespace testing_support {

class NetNamespaces {
 public:
  NetNamespaces();
  ~NetNamespaces();
  NetNamespaces(const NetNamespaces&) = delete;
  NetNamespaces& operator=(const NetNamespaces&) = delete;

  // Empty when namespaces can be made here; otherwise why not, for the message of a skipped test.
  const std::string& unavailable() const { return unavailable_; }

  // A namespace with its loopback up; false (and unavailable() says why) when it cannot be made.
  bool add(const std::string& name);
  // A link between namespaces a and b: interface a_if in a with a_address, b_if in b with
  // b_address (CIDR, "10.0.0.1/24"), both up.
  bool link(const std::string& a, const std::string& a_if, const std::string& a_address, const std::string& b,
            const std::string& b_if, const std::string& b_address);
  // `ip ARGS...` inside the namespace; true on exit status 0.
  bool ip(const std::string& name, const std::vector<std::string>& args);
  // Any program inside the namespace (sysctl, nft); true on exit status 0.
  bool run(const std::string& name, const std::vector<std::string>& argv);
  // What starts a program inside the namespace.
  std::vector<std::string> exec_prefix(const std::string& name) const;
  // The output of the last command that failed, for a test's message.
  std::string last_error() const;

 private:
  std::string full_name(const std::string& name) const;
  bool command(const std::vector<std::string>& argv);

  TempDir dir_{"netns"};
  std::string prefix_;
  std::vector<std::string> made_;
  std::string unavailable_;
  std::string last_error_;
};

}  // namespace testing_support
