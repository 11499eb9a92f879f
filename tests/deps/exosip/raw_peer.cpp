#include "raw_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace exosip_test {

RawPeer::RawPeer() {
  fd_ = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
}

RawPeer::~RawPeer() { close(fd_); }

bool RawPeer::send_to(int port, const std::string& datagram) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(uint16_t(port));
  return sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr) ==
         ssize_t(datagram.size());
}

std::string RawPeer::receive(int timeout_ms) {
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return "";
  std::string buffer(65536, '\0');
  const ssize_t n = recv(fd_, buffer.data(), buffer.size(), 0);
  buffer.resize(n > 0 ? size_t(n) : 0);
  return buffer;
}

std::string sample_request(const std::string& method, int from_port, int to_port, const std::string& branch,
                           const std::string& via_params) {
  const std::string from = std::to_string(from_port);
  return method + " sip:probe@127.0.0.1:" + std::to_string(to_port) + " SIP/2.0\r\n" +
         "Via: SIP/2.0/UDP 127.0.0.1:" + from + ";branch=z9hG4bK" + branch + via_params + "\r\n" +
         "From: <sip:peer@127.0.0.1:" + from + ">;tag=p1\r\n" + "To: <sip:probe@127.0.0.1>\r\n" +
         "Call-ID: " + branch + "@127.0.0.1\r\n" + "CSeq: 7 " + method + "\r\n" + "Max-Forwards: 70\r\n" +
         "Content-Length: 0\r\n\r\n";
}

}  // namespace exosip_test
