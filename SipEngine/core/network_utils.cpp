#include "SipEngine/core/network_utils.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "SipEngine/sal/engine_log.h"
#include "SipEngine/sal/sal.h"
#include "platform/foundation/clock.h"

namespace {

constexpr int MAX_UDP_PORT = 65535;

std::string probe_address(int family) {
  char text[64];
  sal_context_route_probe(family, text, sizeof text);
  return text;
}

// Closes the socket on whichever return path is taken. Copying is disabled because two owners
// would close the same descriptor twice.
class SocketCloser {
 public:
  explicit SocketCloser(int fd) : fd_(fd) {}
  ~SocketCloser() {
    if (fd_ >= 0) close(fd_);
  }
  SocketCloser(const SocketCloser&) = delete;
  SocketCloser& operator=(const SocketCloser&) = delete;

 private:
  int fd_;
};

// Connects a UDP socket towards the probe address and reads which local address the route uses.
int local_address_towards(const addrinfo* probe, sockaddr_storage* local, socklen_t* length) {
  const int fd = socket(probe->ai_family, SOCK_DGRAM, 0);
  if (fd < 0) {
    engine_error("Error in socket: %s", std::strerror(errno));
    return -1;
  }
  SocketCloser closer(fd);
  const int on = 1;
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) < 0)
    engine_warning("Error in setsockopt: %s", std::strerror(errno));
  if (connect(fd, probe->ai_addr, probe->ai_addrlen) < 0) {
    engine_error("Error in connect: %s", std::strerror(errno));
    return -1;
  }
  *length = sizeof(*local);
  if (getsockname(fd, reinterpret_cast<sockaddr*>(local), length) < 0) {
    engine_error("Error in getsockname: %s", std::strerror(errno));
    return -1;
  }
  return 0;
}

// At the IPv4 address given, or every address for none or an empty one.
bool bind_at(int fd, const char* local, int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  if (local && *local && inet_pton(AF_INET, local, &address.sin_addr) != 1) return false;
  return bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
}

bool bind_any(int fd, int port) { return bind_at(fd, nullptr, port); }

}  // namespace

void copy_text(char* out, size_t size, const char* text) {
  if (size == 0) return;
  // One byte is reserved for the NUL: with size 4, "abcdef" is stored as "abc". Null text gives an
  // empty string.
  const size_t length = text ? strnlen(text, size - 1) : 0;
  if (length) std::memcpy(out, text, length);
  out[length] = '\0';
}

void route_probe_set_addresses(const char* ipv4, const char* ipv6) { sal_context_set_route_probe(ipv4, ipv6); }

int route_probe_local_ip(int family, char* out) {
  // Written before anything can fail, so that each error return leaves the loopback text in place.
  copy_text(out, LOCAL_IP_SIZE, family == AF_INET6 ? "::1" : "127.0.0.1");
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_DGRAM;
  // Only numeric addresses are accepted, so the probe never waits for a DNS query.
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* probe = nullptr;
  const int err = getaddrinfo(probe_address(family).c_str(), "5060", &hints, &probe);
  if (err != 0) {
    engine_error("getaddrinfo() error: %s", gai_strerror(err));
    return -1;
  }
  if (!probe) {
    engine_error("bug: getaddrinfo returned nothing.");
    return -1;
  }
  sockaddr_storage local{};
  socklen_t length = 0;
  const int found = local_address_towards(probe, &local, &length);
  // Released before the result is checked, so that success and failure both free it.
  freeaddrinfo(probe);
  if (found < 0) return -1;
  if (local.ss_family == AF_INET &&
      reinterpret_cast<sockaddr_in*>(&local)->sin_addr.s_addr == htonl(INADDR_ANY))
    return -1;
  char text[LOCAL_IP_SIZE];
  const int name_err = getnameinfo(reinterpret_cast<sockaddr*>(&local), length, text, sizeof(text),
                                   nullptr, 0, NI_NUMERICHOST);
  // This failure still returns 0, with the loopback text left in the output.
  if (name_err != 0)
    engine_error("getnameinfo error: %s", gai_strerror(name_err));
  else
    copy_text(out, LOCAL_IP_SIZE, text);
  return 0;
}

// A failed bind leaves the socket unbound, so one socket serves all attempts. It is closed on
// return, which means the port is free but not reserved; another program may take it before the
// caller binds.
int next_free_udp_port(int start) {
  if (start < 1 || start > MAX_UDP_PORT) return -1;
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return -1;
  SocketCloser closer(fd);
  for (int port = start; port <= MAX_UDP_PORT; ++port) {
    if (bind_any(fd, port)) {
      // If 5060 is taken and 5061 is free, the log names 5060 as in use and 5061 is returned.
      if (port != start)
        engine_error("UDP port %i seems already in use ! try use next port %d.", port - 1, port);
      return port;
    }
  }
  engine_error("No free UDP port from %i to %i.", start, MAX_UDP_PORT);
  return -1;
}

int bound_udp_socket(int port) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) {
    engine_error("Fail to create socket");
    return -1;
  }
  if (!bind_any(fd, port)) {
    engine_error("Bind socket to 0.0.0.0:%i failed: %s", port, std::strerror(errno));
    // Closed by hand, since on success the descriptor belongs to the caller.
    close(fd);
    return -1;
  }
  const int on = 1;
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) < 0)
    engine_warning("Fail to set SO_REUSEADDR");
  // The flag is added to the existing ones so that they are not lost.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

void UdpPortPairHold::hold(int port, const char* local) {
  release();
  for (int i = 0; i < 2; ++i) {
    if (port + i < 1 || port + i > MAX_UDP_PORT) continue;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && !bind_at(fd, local, port + i)) {
      close(fd);
      continue;
    }
    fds_[i] = fd;
  }
}

void UdpPortPairHold::release() {
  for (int& fd : fds_) {
    if (fd >= 0) close(fd);
    // The -1 marks the slot as empty, so releasing twice, or once more from the destructor, closes
    // nothing again.
    fd = -1;
  }
}

int64_t core_time_ms() { return platform::clock_now_ms(); }

void ice_log_writer(int level, const char* text, int length) {
  // With a positive length the text need not be NUL-terminated; otherwise its end is searched for.
  const std::string line(text, length > 0 ? static_cast<size_t>(length) : strlen(text));
  if (level == 4 || level == 5)
    engine_message("ICE: %s", line.c_str());
  else if (level == 1 || level == 2)
    engine_warning("ICE: %s", line.c_str());
}
