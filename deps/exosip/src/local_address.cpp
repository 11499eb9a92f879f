// The local address that routes towards the internet, found without sending a packet.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <netdb.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include "exosip_internal.h"

namespace {

// Guards both probe strings. Readers copy the text out under the lock, so eXosip_guess_localip
// holds no lock during its socket calls.
std::mutex probe_mutex;
std::string probe_ipv4 = "8.8.8.8";
std::string probe_ipv6 = "2001:4860:4860::8888";

}  // namespace

// A null argument leaves the probe of that family as it is.
extern "C" void eXosip_set_route_probe(const char* ipv4, const char* ipv6) {
  std::lock_guard<std::mutex> lock(probe_mutex);
  if (ipv4) probe_ipv4 = ipv4;
  if (ipv6) probe_ipv6 = ipv6;
}

// Any family other than AF_INET6 reads the IPv4 probe. A text longer than the buffer is cut and
// still terminated.
extern "C" void eXosip_get_route_probe(int family, char* out, int size) {
  if (out == nullptr || size <= 0) return;
  std::lock_guard<std::mutex> lock(probe_mutex);
  snprintf(out, size_t(size), "%s", (family == AF_INET6 ? probe_ipv6 : probe_ipv4).c_str());
}

// When no route is found, address holds the loopback text and the result is OSIP_NO_NETWORK. When
// no socket can be opened, address stays empty.
extern "C" int eXosip_guess_localip(int family, char* address, int size) {
  if (address == nullptr || size <= 0) return OSIP_BADPARAMETER;
  address[0] = '\0';
  const bool v6 = family == AF_INET6;
  // The longest IPv6 text takes 45 characters and its terminator, so 64 is enough for a numeric
  // address.
  char target[64];
  eXosip_get_route_probe(family, target, sizeof target);
  sockaddr_storage remote{};
  socklen_t remote_len;
  if (v6) {
    auto& in6 = reinterpret_cast<sockaddr_in6&>(remote);
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(53);
    inet_pton(AF_INET6, target, &in6.sin6_addr);
    remote_len = sizeof in6;
  } else {
    auto& in4 = reinterpret_cast<sockaddr_in&>(remote);
    in4.sin_family = AF_INET;
    in4.sin_port = htons(53);
    inet_pton(AF_INET, target, &in4.sin_addr);
    remote_len = sizeof in4;
  }
  // SOCK_CLOEXEC keeps the descriptor from programs started by another thread meanwhile.
  const int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) return OSIP_UNDEFINED_ERROR;
  sockaddr_storage local{};
  socklen_t local_len = sizeof local;
  // A connected UDP socket picks its source address; nothing is sent.
  const bool found = connect(fd, reinterpret_cast<sockaddr*>(&remote), remote_len) == 0 &&
                     getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_len) == 0 &&
                     getnameinfo(reinterpret_cast<sockaddr*>(&local), local_len, address, socklen_t(size),
                                 nullptr, 0, NI_NUMERICHOST) == 0;
  // Closed before the result is looked at, so both outcomes release it.
  close(fd);
  if (!found) {
    snprintf(address, size_t(size), "%s", v6 ? "::1" : "127.0.0.1");
    return OSIP_NO_NETWORK;
  }
  return OSIP_SUCCESS;
}
