#pragma once
// Finding the SIP servers behind a host name with c-ares: NAPTR, then SRV, then the addresses of
// each server (RFC 3263 for UDP). Blocking; the resolver's own thread runs it.
#include <atomic>
#include <string>
#include <vector>

#include <sys/socket.h>

namespace exosip {

// One server to send to, in the order to try.
struct SipTarget {
  std::string name;  // the SRV target (or the host itself)
  int port = 5060;
  sockaddr_storage address{};  // port included
  socklen_t length = 0;
};

struct DnsQuestion {
  std::string host;
  int port = 5060;
  bool by_service = false;  // no port was given: NAPTR and SRV name the servers
  int family = 0;           // AF_INET or AF_INET6
};

// servers: "host:port,..." or empty for the system's name servers. Returns the targets in the
// order to try; empty when the name has none or `stop` was raised meanwhile.
std::vector<SipTarget> dns_lookup_targets(const DnsQuestion& question, const std::string& servers,
                                          const std::atomic<bool>& stop);

}  // namespace exosip
