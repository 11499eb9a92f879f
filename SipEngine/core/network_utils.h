#pragma once
// The call core's network utilities: the route probe that finds the local address, free UDP
// ports, sockets for the STUN test, the millisecond clock and the ICE library's log writer.
#include <cstddef>
#include <cstdint>

constexpr size_t LOCAL_IP_SIZE = 64;

// Where the route probe points. Nothing is sent there: a UDP connect only selects the route.
// Tests point both at loopback so that no packet can leave the machine.
void route_probe_set_addresses(const char* ipv4, const char* ipv6);

// Writes the local address of the route towards the probe address into out (LOCAL_IP_SIZE bytes)
// and returns 0; -1 with the loopback text in out when there is no route.
int route_probe_local_ip(int family, char* out);

// First port at or above start (up to 65535) that binds on UDP; -1 when none does.
int next_free_udp_port(int start);

// A non-blocking IPv4 UDP socket bound to 0.0.0.0 at port, or -1.
int bound_udp_socket(int port);

// Keeps a port and the next one (RTP and RTCP) bound from their choice until the media channel
// binds them itself, so that no other program or call takes them in between.
class UdpPortPairHold {
 public:
  UdpPortPairHold() = default;
  ~UdpPortPairHold() { release(); }
  UdpPortPairHold(const UdpPortPairHold&) = delete;
  UdpPortPairHold& operator=(const UdpPortPairHold&) = delete;

  // Binds whichever of the two ports is free, at the local address (none: every address); holds
  // nothing more for a port already taken.
  void hold(int port, const char* local);
  void release();

 private:
  int fds_[2] = {-1, -1};
};

// Milliseconds of the process clock, for round trips of probes.
int64_t core_time_ms();

// Log writer handed to the ICE library: its levels 4 and 5 become messages, 1 and 2 warnings.
void ice_log_writer(int level, const char* text, int length);

// Copies at most size - 1 bytes of text into out and always terminates it.
void copy_text(char* out, size_t size, const char* text);
