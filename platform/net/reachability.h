#pragma once
// Whether a host can be reached now, and over which kind of network. The setting
// "network.reachability" ("none", "wifi", "cellular") overrides the look at the system, so that
// tests and the demo need no outside traffic.
#include <string>

namespace platform::net {

enum class NetworkStatus { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };

class Reachability {
 public:
  static Reachability for_host(std::string host_name) { return Reachability(std::move(host_name)); }
  // Synchronous: resolves the host and asks which interface routes to it (no packet is sent).
  NetworkStatus current_status() const;
  const std::string& host() const { return host_; }

 private:
  explicit Reachability(std::string host) : host_(std::move(host)) {}
  std::string host_;
};

}  // namespace platform::net
