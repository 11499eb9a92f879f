#pragma once
// What the messaging tests share: sipp started on a port of its own.
#include <string>
#include <vector>

#include "testing/support/peer_process.h"
#include "testing/support/ports.h"

namespace messaging_test {

// sipp with the scenario and arguments on a free port of 127.0.0.1 (up to three tries); the
// port, or -1. Its log, errors and messages go to the folder as sipp.log, sipp.err, sipp.msg.
inline int start_sipp(testing_support::PeerProcess* sipp, const testing_support::TempDir& dir,
                      const std::string& scenario, const std::vector<std::string>& extra = {}) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int port = testing_support::free_udp_port();
    std::vector<std::string> argv = {"timeout", "20", "sipp"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    for (const std::string& arg : {std::string("-sf"), scenario, std::string("-i"), std::string("127.0.0.1"),
                                   std::string("-p"), std::to_string(port), std::string("-m"), std::string("1"),
                                   std::string("-nostdin"), std::string("-trace_err"), std::string("-error_file"),
                                   dir.file("sipp.err"), std::string("-trace_msg"), std::string("-message_file"),
                                   dir.file("sipp.msg")})
      argv.push_back(arg);
    if (!sipp->start(argv, dir.file("sipp.log"))) return -1;
    if (testing_support::wait_udp_bound_by(sipp->pid(), port, 5000)) return port;
    sipp->stop();
  }
  return -1;
}

}  // namespace messaging_test
