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
  // How many datagrams wait unread (they are read and dropped).
  int drain();

 private:
  int fd_ = -1;
  int port_ = 0;
};

// An out-of-dialog request as a peer at 127.0.0.1:from_port writes it.
std::string sample_request(const std::string& method, int from_port, int to_port, const std::string& branch,
                           const std::string& via_params = ";rport");

// The answer a peer writes to request: status line, its Via, From, To (with a tag), Call-ID and
// CSeq, then extra header lines (each ending in CRLF). via_params are added to the Via.
std::string answer_for(const std::string& request, const std::string& status_line,
                       const std::string& extra = "", const std::string& via_params = "");
// A header line of a message ("Name: value"), empty when absent.
std::string header_line(const std::string& message, const std::string& name);

}  // namespace exosip_test
