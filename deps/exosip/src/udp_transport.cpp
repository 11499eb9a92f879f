// The plain UDP transport of the stack (eXtl_udp) and the pieces a framing layer builds on.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <unistd.h>

#include "exosip_internal.h"
#include "resolver.h"

namespace exosip {
namespace {

// Carries SIP messages over one non-blocking UDP socket and offers itself to the stack through the
// eXtl_udp function table. One shared UdpState holds the socket, its bound address, the public
// address and port written into Contacts, and the receive buffer. Opening binds the socket and
// must succeed before reading or sending; the worker then adds it to its select set and reads
// datagrams, which go on to _eXosip_handle_incoming_message. Sending first chooses, resolves and
// records the destination, then turns the message into text. A framing layer can replace the read,
// send and keep-alive entries while reusing the same socket and destination helpers.
struct UdpState {
  int socket = -1;
  sockaddr_storage bound{};
  char public_ip[64] = "";
  char public_port[16] = "";
  // One byte longer than the largest accepted datagram, so the NUL written after a full-size read
  // still fits.
  char buffer[kMaxDatagram + 1];  // worker thread only
};

UdpState& udp() {
  static UdpState state;
  return state;
}

// Only forgets the descriptor without closing it; udp_tl_free closes the socket before calling
// this.
void clear_state(UdpState& st) {
  st.socket = -1;
  st.bound = {};
  st.public_ip[0] = '\0';
  st.public_port[0] = '\0';
}

// The setsockopt results are ignored, so a refused marking does not keep the transport from
// opening.
void set_type_of_service(int fd, int family) {
  // DSCP fills the upper six bits of the byte and the two ECN bits below stay zero: 26 becomes 104
  // (0x68). The mask keeps larger option values from spilling over.
  const int tos = (options().dscp & 0x3F) << 2;
  if (family == AF_INET6) {
    setsockopt(fd, IPPROTO_IPV6, IPV6_TCLASS, &tos, sizeof tos);
  } else {
    setsockopt(fd, IPPROTO_IP, IP_TOS, &tos, sizeof tos);
  }
}

// Returns the first socket that binds, owned by the caller, or -1 when no address works.
int bind_first(const char* ifs, int port, int family) {
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_protocol = IPPROTO_UDP;
  // The interface must be a numeric address, so opening never waits for a name lookup.
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
  char service[16];
  snprintf(service, sizeof service, "%d", port);
  addrinfo* list = nullptr;
  if (getaddrinfo(ifs, service, &hints, &list) != 0) return -1;
  int fd = -1;
  for (addrinfo* ai = list; ai != nullptr && fd < 0; ai = ai->ai_next) {
    // Non-blocking, because the worker reads while holding the stack mutex; a read with nothing
    // waiting must return instead of stalling the other threads.
    fd = socket(ai->ai_family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_UDP);
    if (fd < 0) continue;
    if (bind(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
      close(fd);
      // Back to -1 so that the loop goes on to the next address and a total failure is reported.
      fd = -1;
    }
  }
  freeaddrinfo(list);
  return fd;
}

int sockaddr_port(const sockaddr_storage& addr) {
  if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(addr).sin6_port);
  return ntohs(reinterpret_cast<const sockaddr_in&>(addr).sin_port);
}

// A numeric address (the usual case: Via received, registrar by address) without the resolver.
bool parse_numeric(const char* host, int port, int family, sockaddr_storage* dest, socklen_t* len) {
  *dest = {};
  if (family != AF_INET6) {
    auto* in4 = reinterpret_cast<sockaddr_in*>(dest);
    // Returns 1 only for an address literal; a host name fails here and sends resolve on to
    // getaddrinfo.
    if (inet_pton(AF_INET, host, &in4->sin_addr) != 1) return false;
    in4->sin_family = AF_INET;
    in4->sin_port = htons(uint16_t(port));
    *len = sizeof *in4;
    return true;
  }
  auto* in6 = reinterpret_cast<sockaddr_in6*>(dest);
  if (inet_pton(AF_INET6, host, &in6->sin6_addr) != 1) return false;
  in6->sin6_family = AF_INET6;
  in6->sin6_port = htons(uint16_t(port));
  *len = sizeof *in6;
  return true;
}

// The URI a request goes to: its first Route when that routes loosely, else the request URI.
const osip_uri_t* next_hop_uri(osip_message_t* sip) {
  osip_route_t* route = nullptr;
  osip_message_get_route(sip, 0, &route);
  osip_uri_param_t* lr = nullptr;
  if (route != nullptr && route->url != nullptr) osip_uri_uparam_get_byname(route->url, const_cast<char*>("lr"), &lr);
  return lr != nullptr ? route->url : sip->req_uri;
}

bool is_numeric_host(const std::string& host) {
  in6_addr address{};
  return inet_pton(AF_INET, host.c_str(), &address) == 1 || inet_pton(AF_INET6, host.c_str(), &address) == 1;
}

// Where a message goes: the host given (the transaction's destination) or, without one, the next
// hop of a request or the Via of an answer. A request to a name whose URI gives no port goes to
// the servers its NAPTR and SRV records name.
bool next_hop(osip_message_t* sip, const char* host, int port, DnsQuestion* hop) {
  const osip_uri_t* uri = MSG_IS_REQUEST(sip) ? next_hop_uri(sip) : nullptr;
  if (host != nullptr && host[0] != '\0') {
    hop->host = host;
    hop->port = port > 0 ? port : 5060;
  } else if (MSG_IS_RESPONSE(sip)) {
    char* address = nullptr;
    hop->port = 5060;
    osip_response_get_destination(sip, &address, &hop->port);
    if (address == nullptr) return false;
    hop->host = address;
    osip_free(address);
  } else {
    if (uri == nullptr || uri->host == nullptr) return false;
    hop->host = uri->host;
    hop->port = (uri->port && uri->port[0]) ? osip_atoi(uri->port) : 5060;
  }
  hop->family = eXtl_udp.proto_family;
  hop->by_service = uri != nullptr && uri->host != nullptr && osip_strcasecmp(uri->host, hop->host.c_str()) == 0 &&
                    (uri->port == nullptr || uri->port[0] == '\0') && !is_numeric_host(hop->host);
  return !hop->host.empty();
}

// Our Contacts carry the public address once one is known.
void masquerade_contacts(osip_message_t* sip) {
  std::string ip = udp().public_ip;
  int port = udp().public_port[0] ? atoi(udp().public_port) : 0;
  if (MSG_IS_REQUEST(sip) && sip->req_uri != nullptr) {
    std::string learned_ip;
    int learned_port = 0;
    if (account_info_for(sip->req_uri->host, &learned_ip, &learned_port)) {
      ip = learned_ip;
      port = learned_port;
    }
  }
  if (ip.empty()) return;
  bool changed = false;
  for (int pos = 0;; ++pos) {
    osip_contact_t* contact = nullptr;
    if (osip_message_get_contact(sip, pos, &contact) < 0 || contact == nullptr) break;
    if (contact->url == nullptr || contact_removes_binding(sip, contact)) continue;  // the old binding keeps its address
    osip_free(contact->url->host);
    contact->url->host = osip_strdup(ip.c_str());
    if (port > 0) {
      osip_free(contact->url->port);
      contact->url->port = osip_strdup(std::to_string(port).c_str());
    }
    changed = true;
  }
  if (changed) osip_message_force_update(sip);
}

// Records the peer in a client transaction so that its retransmissions go to the same place.
// ict_context serves INVITE and nict_context other requests; server transactions are left alone.
// The setter takes ownership of the duplicated string, and an unchanged destination is not
// replaced.
void store_destination(osip_transaction_t* tr, const char* host, int port) {
  if (tr == nullptr) return;
  if (tr->ict_context != nullptr) {
    if (tr->ict_context->destination == nullptr || strcmp(tr->ict_context->destination, host) != 0 ||
        tr->ict_context->port != port) {
      osip_ict_set_destination(tr->ict_context, osip_strdup(host), port);
    }
  } else if (tr->nict_context != nullptr) {
    if (tr->nict_context->destination == nullptr || strcmp(tr->nict_context->destination, host) != 0 ||
        tr->nict_context->port != port) {
      osip_nict_set_destination(tr->nict_context, osip_strdup(host), port);
    }
  }
}

void send_keepalive_datagram(int socket, const sockaddr* addr, socklen_t len, void*) {
  static const char kCrlf[] = "\r\n\r\n";
  // Four bytes, leaving out the array's terminating NUL.
  if (sendto(socket, kCrlf, 4, 0, addr, len) == 4) {
    EXOSIP_TRACE(OSIP_INFO2, "eXosip: Keep Alive sent on UDP!\n");
  }
}

}  // namespace
}  // namespace exosip

using namespace exosip;

extern "C" {

// Initialised by position, so the entries must follow the field order of eXtl_protocol.
struct eXtl_protocol eXtl_udp = {
    1, 5060, "UDP", "0.0.0.0", IPPROTO_UDP, AF_INET, 0, 0,
    udp_tl_init, udp_tl_free, udp_tl_open, udp_tl_set_fdset, udp_tl_read_message,
    udp_tl_send_message, udp_tl_keepalive, udp_tl_set_socket, udp_tl_masquerade_contact,
    udp_tl_get_masquerade_contact,
};

int udp_tl_init(void) {
  clear_state(udp());
  return 0;
}

int udp_tl_free(void) {
  UdpState& st = udp();
  if (st.socket >= 0) close(st.socket);
  clear_state(st);
  return 0;
}

int udp_tl_open(void) {
  UdpState& st = udp();
  // A negative port selects 5060, while 0 is kept and lets the system choose.
  if (eXtl_udp.proto_port < 0) eXtl_udp.proto_port = 5060;
  if (st.socket >= 0) close(st.socket);
  st.socket = bind_first(eXtl_udp.proto_ifs, eXtl_udp.proto_port, eXtl_udp.proto_family);
  if (st.socket >= FD_SETSIZE) {  // the worker's select could not watch it
    close(st.socket);
    st.socket = -1;
  }
  if (st.socket < 0) {
    EXOSIP_TRACE(OSIP_ERROR, "eXosip: Cannot bind on port: %i\n", eXtl_udp.proto_port);
    return -1;
  }
  set_type_of_service(st.socket, eXtl_udp.proto_family);
  socklen_t len = sizeof st.bound;
  getsockname(st.socket, reinterpret_cast<sockaddr*>(&st.bound), &len);
  // The chosen port is written back to the table, so a later udp_tl_reopen asks for the same port:
  // if the system gave 40312, the next bind is on 40312 and not on 0.
  if (eXtl_udp.proto_port == 0) {
    eXtl_udp.proto_port = sockaddr_port(st.bound);
    EXOSIP_TRACE(OSIP_INFO1, "eXosip: Binding on port %i!\n", eXtl_udp.proto_port);
  }
  // Until a public port is set or learned, the local one is advertised. Reopening also returns to
  // it, but leaves public_ip as it was.
  snprintf(st.public_port, sizeof st.public_port, "%d", eXtl_udp.proto_port);
  return 0;
}

int udp_tl_set_fdset(fd_set* osip_fdset, int* fd_max) {
  const int fd = udp().socket;
  if (fd < 0) return -1;
  if (fd >= FD_SETSIZE) {  // select cannot watch it; writing the bit would overrun the set
    EXOSIP_TRACE(OSIP_ERROR, "eXosip: socket %i is beyond what select watches\n", fd);
    return -1;
  }
  FD_SET(fd, osip_fdset);
  if (fd > *fd_max) *fd_max = fd;
  return 0;
}

// Reads at most one datagram. Returns -1 only without a socket; dropped datagrams and read errors
// give 0.
int udp_tl_read_message(fd_set* osip_fdset) {
  UdpState& st = udp();
  if (st.socket < 0) return -1;
  if (st.socket >= FD_SETSIZE || !FD_ISSET(st.socket, osip_fdset)) return 0;
  sockaddr_storage from{};
  socklen_t from_len = sizeof from;
  // MSG_TRUNC gives the datagram's real length, so an oversized one is seen and dropped.
  const ssize_t n = recvfrom(st.socket, st.buffer, kMaxDatagram, MSG_TRUNC,
                             reinterpret_cast<sockaddr*>(&from), &from_len);
  if (n < 0) {
    // Nothing to read or an interrupted call is normal; other errors replace the socket, so
    // callers must fetch the descriptor again after a read.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    EXOSIP_TRACE(OSIP_ERROR, "Could not read socket\n");
    udp_tl_reopen();
    return 0;
  }
  char host[NI_MAXHOST] = "127.0.0.1";
  if (getnameinfo(reinterpret_cast<sockaddr*>(&from), from_len, host, sizeof host, nullptr, 0,
                  NI_NUMERICHOST) != 0) {
    snprintf(host, sizeof host, "127.0.0.1");
  }
  const int port = sockaddr_port(from);
  // Must come before the NUL is written: n is the real length and could otherwise index past the
  // buffer.
  if (size_t(n) > kMaxDatagram) {
    EXOSIP_TRACE(OSIP_WARNING, "eXosip: datagram of %zd bytes from %s:%i is too large, dropped\n",
                 n, host, port);
    return 0;
  }
  // Drops datagrams too short for SIP, such as the two- or four-byte CRLF keep-alives.
  if (n <= 5) {
    EXOSIP_TRACE(OSIP_INFO2, "Dummy SIP message received\n");
    return 0;
  }
  st.buffer[n] = '\0';
  EXOSIP_TRACE(OSIP_INFO1, "Received message: \n%s\n", st.buffer);
  EXOSIP_TRACE(OSIP_INFO1, "Message received from: %s:%i\n", host, port);
  // The text lies in the shared buffer, which the next read overwrites.
  _eXosip_handle_incoming_message(st.buffer, size_t(n), st.socket, host, port);
  return 0;
}

int udp_tl_send_message(osip_transaction_t* tr, osip_message_t* sip, char* host, int port,
                        int /*out_socket*/) {
  const int fd = udp().socket;
  if (fd < 0) return -1;
  sockaddr_storage dest{};
  socklen_t dest_len = 0;
  const int prepared = udp_tl_prepare_destination(tr, sip, host, port, &dest, &dest_len);
  if (prepared == UDP_TL_RESOLVING) return 0;
  if (prepared != 0) return -1;
  char* text = nullptr;
  size_t length = 0;
  if (udp_tl_message_to_str(sip, &text, &length) != 0 || text == nullptr) return -1;
  udp_tl_trace_sent(host ? host : "", port, text);
  const ssize_t sent = sendto(fd, text, length, 0, reinterpret_cast<sockaddr*>(&dest), dest_len);
  const int error = errno;
  osip_free(text);
  if (sent != ssize_t(length)) EXOSIP_TRACE(OSIP_WARNING, "eXosip: sendto failed: %s\n", strerror(error));
  return udp_tl_after_send(tr, sip, host, port, sent == ssize_t(length));
}

// Having no registrar to ping counts as success; only a missing socket gives -1.
int udp_tl_keepalive(void) {
  return udp_tl_for_each_keepalive_target(send_keepalive_datagram, nullptr) < 0 ? -1 : 0;
}

// Takes ownership of the descriptor, which udp_tl_free, udp_tl_open or udp_tl_reopen will later
// close. Passing the current socket again keeps it open, and a negative value detaches the
// transport.
int udp_tl_set_socket(int socket) {
  UdpState& st = udp();
  if (st.socket >= 0 && st.socket != socket) close(st.socket);
  st.socket = socket;
  socklen_t len = sizeof st.bound;
  if (socket >= 0) getsockname(socket, reinterpret_cast<sockaddr*>(&st.bound), &len);
  return 0;
}

// An empty address ends the masquerade and restores the local port. With an address but no
// positive port, the previous public port stays.
int udp_tl_masquerade_contact(const char* ip, int port) {
  UdpState& st = udp();
  if (ip == nullptr || ip[0] == '\0') {
    st.public_ip[0] = '\0';
    snprintf(st.public_port, sizeof st.public_port, "%d", eXtl_udp.proto_port);
    return 0;
  }
  snprintf(st.public_ip, sizeof st.public_ip, "%s", ip);
  if (port > 0) snprintf(st.public_port, sizeof st.public_port, "%d", port);
  return 0;
}

int udp_tl_get_masquerade_contact(char* ip, int ip_size, char* port, int port_size) {
  UdpState& st = udp();
  if (ip != nullptr && ip_size > 0) snprintf(ip, size_t(ip_size), "%s", st.public_ip);
  if (port != nullptr && port_size > 0) snprintf(port, size_t(port_size), "%s", st.public_port);
  return 0;
}

void eXtl_udp_set_datagram_ops(eXtl_read_message_fn read_message, eXtl_send_message_fn send_message,
                               eXtl_keepalive_fn keepalive) {
  // The worker holds this mutex whenever it calls through the table, so the entries cannot change
  // in the middle of a pass. A null argument restores the plain UDP function.
  std::lock_guard<std::recursive_mutex> guard(stack().mutex);
  eXtl_udp.tl_read_message = read_message ? read_message : udp_tl_read_message;
  eXtl_udp.tl_send_message = send_message ? send_message : udp_tl_send_message;
  eXtl_udp.tl_keepalive = keepalive ? keepalive : udp_tl_keepalive;
}

int udp_tl_get_socket(void) { return udp().socket; }

int udp_tl_reopen(void) {
  UdpState& st = udp();
  if (st.socket < 0) return udp_tl_open();
  // The fresh socket takes the old one's descriptor number (dup3 closes the old socket), so
  // whoever holds the number (the worker's select set, the transactions, a host that asked for
  // the socket) goes on with the new socket.
  const int fresh = socket(st.bound.ss_family == AF_INET6 ? AF_INET6 : AF_INET,
                           SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_UDP);
  const bool moved = fresh >= 0 && dup3(fresh, st.socket, O_CLOEXEC) == st.socket;
  if (fresh >= 0) close(fresh);
  const socklen_t length = st.bound.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  if (!moved || bind(st.socket, reinterpret_cast<sockaddr*>(&st.bound), length) != 0) {
    EXOSIP_TRACE(OSIP_ERROR, "eXosip: Cannot bind on port: %i\n", eXtl_udp.proto_port);
    close(st.socket);
    st.socket = -1;
    return -1;
  }
  set_type_of_service(st.socket, st.bound.ss_family);
  return 0;
}

int udp_tl_prepare_destination(osip_transaction_t* tr, osip_message_t* sip, const char* host,
                               int port, struct sockaddr_storage* dest, socklen_t* dest_len) {
  if (sip == nullptr || dest == nullptr || dest_len == nullptr) return OSIP_BADPARAMETER;
  DnsQuestion hop;
  if (!next_hop(sip, host, port, &hop)) return OSIP_BADPARAMETER;
  masquerade_contacts(sip);
  if (!parse_numeric(hop.host.c_str(), hop.port, hop.family, dest, dest_len)) {
    const bool client = tr != nullptr && (tr->ict_context != nullptr || tr->nict_context != nullptr);
    switch (resolver_destination(hop, client ? tr->transactionid : 0, dest, dest_len)) {
      case Resolution::ready: break;
      case Resolution::pending:
        EXOSIP_TRACE(OSIP_INFO2, "eXosip: resolving %s, sent once known\n", hop.host.c_str());
        return UDP_TL_RESOLVING;
      case Resolution::failed:
        EXOSIP_TRACE(OSIP_ERROR, "eXosip: cannot resolve %s\n", hop.host.c_str());
        return OSIP_UNKNOWN_HOST;
    }
  }
  // The transaction keeps the name: each retransmission goes to the name's current server.
  store_destination(tr, hop.host.c_str(), hop.port);
  if (tr != nullptr && MSG_IS_REQUEST(sip) && MSG_IS_REGISTER(sip)) {
    registration_remember_registrar(tr, *dest, *dest_len);
  }
  return 0;
}

int udp_tl_after_send(osip_transaction_t* tr, osip_message_t* sip, const char* host, int port, int sent) {
  if (sip == nullptr) return sent ? 0 : -1;
  DnsQuestion hop;
  const bool named = next_hop(sip, host, port, &hop) && !is_numeric_host(hop.host);
  if (!sent) return (named && resolver_fail_over(hop)) ? 1 : -1;
  if (tr == nullptr || !MSG_IS_REQUEST(sip) || !MSG_IS_REGISTER(sip) || tr->last_response != nullptr) return 0;
  const time_t age = time(nullptr) - tr->birth_time;
  if (age <= 10 || age >= 13) return 0;
  EXOSIP_TRACE(OSIP_INFO1, "not yet answered\n");
  return (named && resolver_fail_over(hop)) ? 1 : 0;
}

// Returns the number of targets visited, 0 when keep-alives are off, or -1 without a socket. It
// walks the stack's registrations, so the stack mutex must be held, as it is in the worker.
int udp_tl_for_each_keepalive_target(udp_tl_keepalive_visit_fn visit, void* user) {
  if (options().keep_alive_ms <= 0) return 0;
  const int fd = udp().socket;
  if (fd < 0) return -1;
  int visited = 0;
  for (const auto& reg : stack().registrations) {
    // No registrar address has been recorded for this registration yet.
    if (reg->registrar_len == 0) continue;
    visit(fd, reinterpret_cast<const sockaddr*>(&reg->registrar), reg->registrar_len, user);
    ++visited;
  }
  return visited;
}

// Learns how the peer sees us from the topmost Via of a response: rport gives the public port and
// received the address. The port alone is enough to update the transport; the account entry needs
// both.
void udp_tl_learn_port_from_via(osip_message_t* sip) {
  if (options().learn_port <= 0 || sip == nullptr || !MSG_IS_RESPONSE(sip)) return;
  osip_via_t* via = nullptr;
  if (osip_message_get_via(sip, 0, &via) < 0 || via == nullptr || via->protocol == nullptr) return;
  if (osip_strcasecmp(via->protocol, "udp") != 0 && osip_strcasecmp(via->protocol, "dtls-udp") != 0) {
    return;
  }
  osip_generic_param_t* rport = nullptr;
  osip_via_param_get_byname(via, const_cast<char*>("rport"), &rport);
  if (rport == nullptr || rport->gvalue == nullptr) return;
  const int port = osip_atoi(rport->gvalue);
  if (port <= 0 || port > 65535) return;
  snprintf(udp().public_port, sizeof udp().public_port, "%d", port);
  EXOSIP_TRACE(OSIP_INFO1, "SIP port modified from rport in SIP answer\r\n");
  osip_generic_param_t* received = nullptr;
  osip_via_param_get_byname(via, const_cast<char*>("received"), &received);
  osip_from_t* from = osip_message_get_from(sip);
  if (received == nullptr || received->gvalue == nullptr || from == nullptr || from->url == nullptr ||
      from->url->host == nullptr) {
    return;
  }
  eXosip_account_info info{};
  // Filed under the From host. With received and rport 40312 in an answer for example.org, the
  // entry for example.org holds that address and port 40312, and masquerade_contacts looks entries
  // up by the request URI's host.
  snprintf(info.proxy, sizeof info.proxy, "%s", from->url->host);
  snprintf(info.nat_ip, sizeof info.nat_ip, "%s", received->gvalue);
  info.nat_port = port;
  eXosip_set_option(EXOSIP_OPT_ADD_ACCOUNT_INFO, &info);
}

}  // extern "C"
