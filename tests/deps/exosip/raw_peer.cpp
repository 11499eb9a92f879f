/*
 * Plays the far end of a SIP exchange by hand: a loopback UDP socket moves raw datagrams, and free
 * functions write and pick apart the message text. A request read with receive goes to answer_for,
 * which copies its identifying lines through header_line, and the result goes back with send_to.
 * The object keeps the socket and its port between calls and no SIP state, so matching answers to
 * requests is up to the caller.
 */
#include "raw_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "testing/support/ports.h"

namespace exosip_test {

RawPeer::RawPeer() { fd_ = testing_support::loopback_udp_socket(&port_); }

int RawPeer::drain() {
  char buffer[65536];
  // With MSG_DONTWAIT an empty queue makes recv return -1 instead of blocking, which ends the
  // count.
  int count = 0;
  while (recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT) > 0) ++count;
  return count;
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

std::string header_line(const std::string& message, const std::string& name) {
  const size_t at = message.find("\r\n" + name + ":");
  if (at == std::string::npos) return "";
  // The search starts past the CRLF that anchored the name, or it would find that same CRLF. For
  // "\r\nCSeq: 7 X\r\n", at is 0 and end is 11, so substr(2, 9) gives "CSeq: 7 X".
  const size_t end = message.find("\r\n", at + 2);
  return message.substr(at + 2, end - at - 2);
}

std::string answer_for(const std::string& request, const std::string& status_line, const std::string& extra,
                       const std::string& via_params) {
  std::string via = header_line(request, "Via");
  // A registrar fills the empty rport rather than adding a second one.
  const size_t rport = via.find(";rport");
  // Comparing 7 characters tells an empty ";rport" from one with a value, which stays. With
  // via_params ";rport=5070", "...;rport;branch=b" becomes "...;branch=b;rport=5070".
  if (!via_params.empty() && rport != std::string::npos && via.compare(rport, 7, ";rport=") != 0) via.erase(rport, 6);
  return "SIP/2.0 " + status_line + "\r\n" + via + via_params + "\r\n" +
         header_line(request, "From") + "\r\n" + header_line(request, "To") + ";tag=peer\r\n" +
         header_line(request, "Call-ID") + "\r\n" + header_line(request, "CSeq") + "\r\n" + extra +
         "Content-Length: 0\r\n\r\n";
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
