#pragma once
// A plain UDP socket on 127.0.0.1 that sends hand-written datagrams and reads answers.
#include <string>

namespace exosip_test {

class RawPeer {
 public:
  RawPeer();
  ~RawPeer();
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;
  int port() const { return port_; }
  bool send_to(int port, const std::string& datagram);
  // The next datagram within timeout_ms, empty when none.
  std::string receive(int timeout_ms);

 private:
  int fd_ = -1;
  int port_ = 0;
};

// An out-of-dialog request as a peer at 127.0.0.1:from_port writes it.
std::string sample_request(const std::string& method, int from_port, int to_port, const std::string& branch,
                           const std::string& via_params = ";rport");

}  // namespace exosip_test
