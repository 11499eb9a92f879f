#include "testing/support/ports.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {
namespace {

bool udp_port_free(int port) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

bool udp_bound(int port) {
  std::ifstream in("/proc/net/udp");
  std::string line;
  char wanted[16];
  std::snprintf(wanted, sizeof wanted, ":%04X ", port);
  while (std::getline(in, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    // local_address is the second column: "0100007F:13C4 "
    const auto local = line.find_first_not_of(' ', colon + 1);
    const auto end = line.find(' ', local);
    if (local == std::string::npos || end == std::string::npos) continue;
    const std::string addr = line.substr(local, end - local + 1);
    if (addr.find(wanted) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

int free_udp_port(int count) {
  static thread_local std::mt19937 rng{std::random_device{}()};
  std::uniform_int_distribution<int> dist(20000, 60000 - count);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const int base = dist(rng);
    bool all = true;
    for (int i = 0; i < count && all; ++i) all = udp_port_free(base + i);
    if (all) return base;
  }
  return -1;
}

bool wait_udp_bound(int port, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (udp_bound(port)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace testing_support
