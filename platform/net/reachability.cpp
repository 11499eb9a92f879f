/*
 * Tells whether a host is reachable by asking the system for a route, not by talking to the host.
 * A recognised forced setting answers first. Otherwise the name is resolved, a UDP socket is
 * connected to the first address found, and the local address the system chose for it is matched
 * to an interface, whose name gives the kind of network. Nothing is cached, so a call without a
 * forced value repeats the lookup and may block on name resolution.
 */
#include "platform/net/reachability.h"

#include <cstring>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/foundation/settings.h"

namespace platform::net {
namespace {

bool same_address(const sockaddr* a, const sockaddr_storage& b) {
  // getifaddrs lists interfaces without an address too, with a null ifa_addr.
  if (!a || a->sa_family != b.ss_family) return false;
  if (a->sa_family == AF_INET)
    return reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr ==
           reinterpret_cast<const sockaddr_in*>(&b)->sin_addr.s_addr;
  if (a->sa_family == AF_INET6)
    return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr,
                       &reinterpret_cast<const sockaddr_in6*>(&b)->sin6_addr, sizeof(in6_addr)) == 0;
  return false;
}

// The name of the interface that holds the local address.
std::string interface_of(const sockaddr_storage& local) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  std::string name;
  for (ifaddrs* it = list; it; it = it->ifa_next)
    if (same_address(it->ifa_addr, local)) {
      name = it->ifa_name;
      break;
    }
  freeifaddrs(list);
  // Empty when no interface holds the address; kind_of_interface then matches no prefix and
  // answers ReachableViaWiFi.
  return name;
}

NetworkStatus kind_of_interface(const std::string& name) {
  // rfind with position 0 tests only the start of the name: "rmnet0" counts as cellular, "wlan0"
  // does not.
  for (const char* prefix : {"wwan", "ppp", "rmnet", "wwp"})
    if (name.rfind(prefix, 0) == 0) return NetworkStatus::ReachableViaWWAN;
  // Wireless and wired local networks both count as the cheap, fast kind.
  return NetworkStatus::ReachableViaWiFi;
}

}  // namespace

NetworkStatus Reachability::current_status() const {
  const std::string forced = Settings::shared().get("network.reachability");
  if (forced == "none") return NetworkStatus::NotReachable;
  if (forced == "wifi") return NetworkStatus::ReachableViaWiFi;
  if (forced == "cellular") return NetworkStatus::ReachableViaWWAN;

  addrinfo hints{};
  // The family stays unspecified, so the first result may be IPv4 or IPv6; the socket below takes
  // its family from it.
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host_.c_str(), "80", &hints, &found) != 0 || !found) return NetworkStatus::NotReachable;
  NetworkStatus status = NetworkStatus::NotReachable;
  int fd = socket(found->ai_family, SOCK_DGRAM, 0);
  sockaddr_storage local{};
  socklen_t length = sizeof(local);
  // A connected UDP socket picks the route without sending anything.
  if (fd >= 0 && connect(fd, found->ai_addr, found->ai_addrlen) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0)
    status = kind_of_interface(interface_of(local));
  if (fd >= 0) close(fd);
  freeaddrinfo(found);
  return status;
}

}  // namespace platform::net
