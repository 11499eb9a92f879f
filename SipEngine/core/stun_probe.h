#pragma once
// The classic STUN test of a call's media ports: from each port a binding request asking the
// server to answer from its other address, then a plain one. Blocks for up to 2 s.
#include <cstddef>

#include "SipEngine/core/network_utils.h"

struct StunPortResult {
  bool answered;          // a plain or a changed-address answer came back
  bool changed_answered;  // the answer from the server's other address came through the NAT
  char changed_source[LOCAL_IP_SIZE];  // where that answer came from
  char mapped_ip[LOCAL_IP_SIZE];
  int mapped_port;
};

struct StunProbeResult {
  StunPortResult audio;
  StunPortResult video;
  bool has_video;
};

// server: "host" or "host:port" (default 3478). video_port < 0 tests audio only.
// Returns 0 when the test ran (answers or not), -1 when it could not start.
int stun_probe_ports(const char* server, int audio_port, int video_port, StunProbeResult* result);

// Splits "host[:port]" and resolves it for IPv4 datagrams; 0 or -1.
int stun_resolve_server(const char* server, struct sockaddr_storage* address, unsigned* length);
