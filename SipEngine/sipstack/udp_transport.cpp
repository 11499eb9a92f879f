#include "SipEngine/sipstack/udp_transport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <osipparser2/osip_port.h>

#include "SipEngine/scrambling/scrambling_settings.h"
#include "SipEngine/scrambling/sip_datagram_codec.h"

using namespace scrambling;

namespace sipstack {
namespace {

// A macro rather than a function, so that __FILE__ and __LINE__ name the calling line in the log.
#define TRANSPORT_TRACE(level, ...) osip_trace(__FILE__, __LINE__, level, nullptr, __VA_ARGS__)

struct NumericAddress {
  char host[NI_MAXHOST] = "";
  int port = 0;
};

int address_port(const sockaddr* address) {
  if (address->sa_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
  if (address->sa_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(address)->sin6_port);
  return 0;
}

// The port is set before the lookup, so it is usable even when this returns false. NI_NUMERICHOST
// keeps getnameinfo from asking DNS, which could block the stack's thread.
bool numeric_address(const sockaddr* address, socklen_t length, NumericAddress& out) {
  out.port = address_port(address);
  return getnameinfo(address, length, out.host, sizeof out.host, nullptr, 0, NI_NUMERICHOST) == 0;
}

void log_dropped(ReceivedKind kind) {
  switch (kind) {
    case ReceivedKind::dummy:
      TRANSPORT_TRACE(OSIP_INFO1, "Dummy SIP message received\n");
      break;
    case ReceivedKind::bad_length:
      TRANSPORT_TRACE(OSIP_WARNING, "Scrambled SIP datagram with a bad prefix length dropped\n");
      break;
    case ReceivedKind::no_key:
      TRANSPORT_TRACE(OSIP_WARNING, "Scrambled SIP datagram dropped: no key set\n");
      break;
    case ReceivedKind::not_framed:  // the peer's keep-alives and stray plain datagrams
    case ReceivedKind::message:
      break;
  }
}

void deliver(uint8_t* datagram, const ReceivedText& text, int socket, const sockaddr_storage& from,
             socklen_t from_length) {
  // The decoded text lies inside the datagram buffer and is not copied: with offset 4 and length
  // 100 the terminator goes to byte 104.
  char* sip_text = reinterpret_cast<char*>(datagram + text.offset);
  sip_text[text.length] = '\0';  // the buffer has one byte beyond the largest datagram
  TRANSPORT_TRACE(OSIP_INFO1, "Received message: \n%s\n", sip_text);
  NumericAddress sender;
  if (!numeric_address(reinterpret_cast<const sockaddr*>(&from), from_length, sender)) {
    TRANSPORT_TRACE(OSIP_INFO1, "Message received from: NULL:%i getnameinfo failure\n", sender.port);
    // The message is still handled when the sender's address cannot be written out; loopback
    // stands in for the host.
    snprintf(sender.host, sizeof sender.host, "127.0.0.1");
  }
  TRANSPORT_TRACE(OSIP_INFO1, "Message received from: %s:%i\n", sender.host, sender.port);
  _eXosip_handle_incoming_message(sip_text, text.length, socket, sender.host, sender.port);
}

// A missing or empty Call-ID leaves the previous mask in place. For "7f3a@host" the number part is
// "7f3a" and the mask becomes '7', 0x37.
void set_mask_from_call_id(const osip_message_t* message) {
  const osip_call_id_t* call_id = message->call_id;
  if (call_id == nullptr || call_id->number == nullptr || call_id->number[0] == '\0') return;
  set_rtp_xor_byte(static_cast<unsigned char>(call_id->number[0]));
}

void send_keepalive(int socket, const sockaddr* address, socklen_t length, void*) {
  if (sendto(socket, kKeepAliveDatagram, sizeof kKeepAliveDatagram, 0, address, length) > 0)
    TRANSPORT_TRACE(OSIP_INFO1, "eXosip: Keep Alive sent on UDP!\n");
}

}  // namespace
}  // namespace sipstack

using namespace sipstack;

int scrambled_udp_read_message(fd_set* osip_fdset) {
  const int socket = udp_tl_get_socket();
  if (socket < 0) return -1;
  if (!FD_ISSET(socket, osip_fdset)) return 0;

  auto datagram = std::make_unique<uint8_t[]>(kMaxReceivedDatagram + 1);
  sockaddr_storage from{};
  socklen_t from_length = sizeof from;
  const ssize_t length = recvfrom(socket, datagram.get(), kMaxReceivedDatagram, 0,
                                  reinterpret_cast<sockaddr*>(&from), &from_length);
  if (length < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;  // no datagram after all
    TRANSPORT_TRACE(OSIP_ERROR, "Could not read socket\n");
    udp_tl_reopen();
    return 0;
  }
  ScrambleContext context;
  scramble_context_load(context);
  const ReceivedText text = sip_datagram_decode(context, datagram.get(), static_cast<size_t>(length));
  if (text.kind != ReceivedKind::message) {
    log_dropped(text.kind);
    return 0;
  }
  deliver(datagram.get(), text, socket, from, from_length);
  return 0;
}

int scrambled_udp_send_message(osip_transaction_t* tr, osip_message_t* sip, char* host, int port, int) {
  const int socket = udp_tl_get_socket();
  if (socket < 0) return -1;
  sockaddr_storage destination{};
  socklen_t destination_length = sizeof destination;
  const int prepared = udp_tl_prepare_destination(tr, sip, host, port, &destination, &destination_length);
  if (prepared == UDP_TL_RESOLVING) return 0;
  if (prepared != 0) return -1;

  char* text = nullptr;
  size_t text_length = 0;
  if (udp_tl_message_to_str(sip, &text, &text_length) != 0 || text == nullptr) return -1;
  NumericAddress to;
  numeric_address(reinterpret_cast<const sockaddr*>(&destination), destination_length, to);
  udp_tl_trace_sent(to.host, to.port, text);

  uint8_t buffer[kSendBufferSize];
  ScrambleContext context;
  scramble_context_load(context);
  const int length = sip_datagram_encode(context, text, text_length, buffer, sizeof buffer);
  osip_free(text);
  if (length < 0) {
    TRANSPORT_TRACE(OSIP_ERROR, "SIP message not sent: too large for a datagram, or no key set\n");
    return -1;
  }
  const ssize_t sent = sendto(socket, buffer, static_cast<size_t>(length), 0,
                              reinterpret_cast<const sockaddr*>(&destination), destination_length);
  return udp_tl_after_send(tr, sip, host, port, sent == length);
}

int scrambled_udp_keepalive() {
  // Having no targets counts as success; a negative result alone is reported as -1.
  const int visited = udp_tl_for_each_keepalive_target(&send_keepalive, nullptr);
  return visited < 0 ? -1 : 0;
}

void sipstack_on_dialog_request(osip_message_t* request) {
  if (request != nullptr) set_mask_from_call_id(request);
}

void sipstack_on_incoming_message(osip_message_t* message) {
  if (message == nullptr) return;
  // Other incoming messages leave the mask alone: a 183 sets it, a 200 or a BYE does not.
  const bool provisional = MSG_IS_RESPONSE(message) && message->status_code >= 100 && message->status_code < 200;
  if (MSG_IS_INVITE(message) || provisional) set_mask_from_call_id(message);
}

int sipstack_transport_install() {
  eXtl_udp_set_datagram_ops(&scrambled_udp_read_message, &scrambled_udp_send_message, &scrambled_udp_keepalive);
  eXosip_set_dialog_request_hook(&sipstack_on_dialog_request);
  eXosip_set_incoming_message_hook(&sipstack_on_incoming_message);
  return 0;
}

int sipstack_transport_socket() { return udp_tl_get_socket(); }
