#pragma once
// A private PulseAudio server for one test: its own runtime and home folders, a null sink
// "null" at 16 kHz (its monitor "null.monitor" is the capture source), stopped by its pid.
#include <memory>
#include <string>

#include "testing/support/peer_process.h"

namespace audio_test {

class PulseServer {
 public:
  // Starts it and waits for its socket; false (log kept) on failure.
  bool start();
  void stop() { process_.stop(); }
  // The client's server address.
  std::string address() const { return "unix:" + socket_; }
  std::string log() const { return process_.log(); }

 private:
  std::unique_ptr<testing_support::TempDir> dir_;
  testing_support::PeerProcess process_;
  std::string socket_;
};

}  // namespace audio_test
