#pragma once
// Loopback ports for tests that run in parallel.
#include <string>
#include <vector>

#include <sys/types.h>

namespace testing_support {

// A UDP socket bound to 127.0.0.1 at a port the system picks; fills port when given. A socket
// that is held and never read is a silent peer no other test can take the port of.
int loopback_udp_socket(int* port = nullptr);

// A UDP port on 127.0.0.1 that is free together with the next `count - 1` ports, searched from a
// random start between 20000 and 60000. Another process may still take it later: give each peer
// its port just before starting it.
int free_udp_port(int count = 1);

// Waits until something listens on UDP 127.0.0.1:port (read from /proc/net/udp).
bool wait_udp_bound(int port, int timeout_ms);

// The local addresses of the UDP sockets the process pid holds, as "127.0.0.1:5060" (IPv6 ones in
// the kernel's hexadecimal, in brackets).
std::vector<std::string> udp_local_addresses_of(pid_t pid);

// Waits until the process pid, or one of its descendants, listens on UDP port: a peer whose port
// another test took meanwhile fails this (and exits), where wait_udp_bound would see the other's.
bool wait_udp_bound_by(pid_t pid, int port, int timeout_ms);

}  // namespace testing_support
