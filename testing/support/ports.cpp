/*
 * Picks free UDP ports on loopback and finds out which process holds a UDP port. Ownership comes
 * from joining two views in /proc: the socket tables give port and inode, and a process's
 * descriptor links give the inodes it has open. The wait functions poll these checks until they
 * hold or time runs out. A free port is only probed, never reserved, so callers must cope with
 * losing it.
 */
#include "testing/support/ports.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "testing/support/peer_process.h"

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

struct UdpSocketEntry {
  std::string local;  // "0100007F:1F90": the address's bytes as the kernel holds them, then the port
  std::string inode;
};

// The UDP sockets of a table ("sl local_address ... inode"): /proc/net/udp or udp6 for this
// process's network namespace, /proc/PID/net/udp for PID's.
std::vector<UdpSocketEntry> udp_table(const std::string& path) {
  std::vector<UdpSocketEntry> entries;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);  // the column names
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    // The kernel joins some columns with a colon, such as the two queue sizes, so they read as one
    // field and the inode is the tenth. Shorter lines are skipped.
    if (fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode)
      entries.push_back({local, inode});
  }
  return entries;
}

// The socket inodes listening on UDP port.
std::vector<std::string> udp_inodes(int port, const std::string& table = "/proc/net/udp") {
  std::vector<std::string> inodes;
  char wanted[16];
  // The table has ports as four upper-case hex digits: 5060 becomes ":13C4".
  std::snprintf(wanted, sizeof wanted, ":%04X", port);
  for (const UdpSocketEntry& entry : udp_table(table)) {
    const size_t colon = entry.local.find(':');
    if (colon != std::string::npos && entry.local.substr(colon) == wanted) inodes.push_back(entry.inode);
  }
  return inodes;
}

// "127.0.0.1:5060" from the table's "0100007F:13C4"; IPv6 entries keep the table's text.
std::string readable_address(const std::string& local, bool ipv6) {
  const size_t colon = local.find(':');
  const std::string port = std::to_string(std::stoi(local.substr(colon + 1), nullptr, 16));
  // An IPv4 address is eight hex digits, so the colon stands at index 8.
  if (ipv6 || colon != 8) return "[" + local.substr(0, colon) + "]:" + port;
  in_addr address{};
  // The kernel prints the address word as a host number, so parsing it gives s_addr as it stands,
  // without htonl: on a little-endian machine 0100007F is the bytes 127, 0, 0, 1.
  address.s_addr = static_cast<uint32_t>(std::stoul(local.substr(0, colon), nullptr, 16));
  char text[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &address, text, sizeof text);
  return std::string(text) + ":" + port;
}

bool udp_bound(int port) { return !udp_inodes(port).empty(); }

std::vector<std::string> socket_links(pid_t pid) {
  std::vector<std::string> links;
  std::error_code error;
  // A process that is gone or may not be read gives an empty list through the error code.
  for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
    links.push_back(std::filesystem::read_symlink(fd.path(), error).string());
  return links;
}

bool owns_socket(pid_t pid, const std::vector<std::string>& inodes) {
  // The whole link text is compared, so inode 123 does not match "socket:[1234]".
  for (const std::string& target : socket_links(pid))
    for (const std::string& inode : inodes)
      if (target == "socket:[" + inode + "]") return true;
  return false;
}

bool udp_bound_by(pid_t pid, int port) {
  // The peer may run in a network namespace of its own.
  const std::vector<std::string> inodes = udp_inodes(port, "/proc/" + std::to_string(pid) + "/net/udp");
  if (inodes.empty()) return false;
  // The socket may be held by a child, as with a wrapper or a server with worker processes, so the
  // whole tree is searched.
  for (pid_t member : process_tree(pid))
    if (owns_socket(member, inodes)) return true;
  return false;
}

// Checks about every 20 ms on the steady clock, which changes of the system time do not affect. A
// timeout of 0 gives false without a check.
template <typename Check>
bool wait_for(Check check, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace

// The port is left at 0, so the kernel picks one and getsockname reads it back. The socket stays
// open, which keeps the port taken; the caller must close it.
int loopback_udp_socket(int* port) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t length = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
  if (port != nullptr) *port = ntohs(addr.sin_port);
  return fd;
}

int free_udp_port(int count) {
  static thread_local std::mt19937 rng{std::random_device{}()};
  // Taking count off keeps the whole run below 60000: with a count of 2 the highest base is 59998,
  // and the run ends at 59999.
  std::uniform_int_distribution<int> dist(20000, 60000 - count);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const int base = dist(rng);
    bool all = true;
    // Stops at the first port that is taken; a new random base is then tried, up to 1000 times
    // before -1.
    for (int i = 0; i < count && all; ++i) all = udp_port_free(base + i);
    if (all) return base;
  }
  return -1;
}

bool wait_udp_bound(int port, int timeout_ms) {
  return wait_for([port] { return udp_bound(port); }, timeout_ms);
}

bool wait_udp_bound_by(pid_t pid, int port, int timeout_ms) {
  return wait_for([pid, port] { return udp_bound_by(pid, port); }, timeout_ms);
}

// Looks at the descriptors of pid alone, not of its children, and at the tables of the caller's
// own network namespace. IPv4 addresses come first, and a socket open under two descriptors is
// listed twice.
std::vector<std::string> udp_local_addresses_of(pid_t pid) {
  const std::vector<std::string> links = socket_links(pid);
  std::vector<std::string> addresses;
  for (const bool ipv6 : {false, true})
    for (const UdpSocketEntry& entry : udp_table(ipv6 ? "/proc/net/udp6" : "/proc/net/udp"))
      for (const std::string& link : links)
        if (link == "socket:[" + entry.inode + "]") addresses.push_back(readable_address(entry.local, ipv6));
  return addresses;
}

}  // namespace testing_support
