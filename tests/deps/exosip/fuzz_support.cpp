/*
 * Runs a SIP stack on loopback, sends its output to one peer port and feeds it input through its
 * own UDP read. open_stack must come before deliver, which uses the port and socket of the opened
 * transport.
 */
#include "fuzz_support.h"

#include <arpa/inet.h>
#include <cstdarg>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>

#include "exosip_internal.h"

namespace exosip_fuzz {
namespace {

void no_trace(const char*, int, osip_trace_level_t, const char*, va_list) {}

int peer_port_for_sends = 0;

int send_to_peer(osip_transaction_t* tr, osip_message_t* sip, char*, int, int socket) {
  return udp_tl_send_message(tr, sip, const_cast<char*>("127.0.0.1"), peer_port_for_sends, socket);
}

}  // namespace

void silence_traces() { osip_trace_initialize_func(END_TRACE_LEVEL, no_trace); }

void open_stack(int peer_port) {
  peer_port_for_sends = peer_port;
  // Installed before the transport opens, with the peer port already stored for it.
  eXtl_udp_set_datagram_ops(nullptr, send_to_peer, nullptr);
  eXosip_init();
  snprintf(eXtl_udp.proto_ifs, sizeof eXtl_udp.proto_ifs, "127.0.0.1");
  eXtl_udp.proto_port = 0;
  eXtl_udp.proto_family = AF_INET;
  eXtl_udp.tl_open();
}

void deliver(int from_socket, const void* data, size_t size) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(uint16_t(eXtl_udp.proto_port));
  sendto(from_socket, data, size, 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  // The set is filled by hand rather than by select, so the read follows the send directly.
  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(udp_tl_get_socket(), &ready);
  eXtl_udp.tl_read_message(&ready);
}

}  // namespace exosip_fuzz
