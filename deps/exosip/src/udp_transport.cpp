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

namespace exosip {
namespace {

struct UdpState {
  int socket = -1;
  sockaddr_storage bound{};
  char public_ip[64] = "";
  char public_port[16] = "";
  char buffer[kMaxDatagram + 1];  // worker thread only
};

UdpState& udp() {
  static UdpState state;
  return state;
}

void clear_state(UdpState& st) {
  st.socket = -1;
  st.bound = {};
  st.public_ip[0] = '\0';
  st.public_port[0] = '\0';
}

void set_type_of_service(int fd, int family) {
  const int tos = (options().dscp & 0x3F) << 2;
  if (family == AF_INET6) {
    setsockopt(fd, IPPROTO_IPV6, IPV6_TCLASS, &tos, sizeof tos);
  } else {
    setsockopt(fd, IPPROTO_IP, IP_TOS, &tos, sizeof tos);
  }
}

int bind_first(const char* ifs, int port, int family) {
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_protocol = IPPROTO_UDP;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
  char service[16];
  snprintf(service, sizeof service, "%d", port);
  addrinfo* list = nullptr;
  if (getaddrinfo(ifs, service, &hints, &list) != 0) return -1;
  int fd = -1;
  for (addrinfo* ai = list; ai != nullptr && fd < 0; ai = ai->ai_next) {
    fd = socket(ai->ai_family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_UDP);
    if (fd < 0) continue;
    if (bind(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
      close(fd);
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

bool resolve(const char* host, int port, int family, sockaddr_storage* dest, socklen_t* len) {
  if (parse_numeric(host, port, family, dest, len)) return true;
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_protocol = IPPROTO_UDP;
  hints.ai_flags = AI_NUMERICSERV;
  char service[16];
  snprintf(service, sizeof service, "%d", port);
  addrinfo* list = nullptr;
  if (getaddrinfo(host, service, &hints, &list) != 0 || list == nullptr) return false;
  memcpy(dest, list->ai_addr, list->ai_addrlen);
  *len = list->ai_addrlen;
  freeaddrinfo(list);
  return true;
}

// Where a message goes when the transaction named no destination.
bool default_destination(osip_message_t* sip, std::string* host, int* port) {
  if (MSG_IS_RESPONSE(sip)) {
    char* address = nullptr;
    osip_response_get_destination(sip, &address, port);
    if (address == nullptr) return false;
    *host = address;
    osip_free(address);
    return true;
  }
  osip_uri_t* uri = sip->req_uri;
  osip_route_t* route = nullptr;
  osip_message_get_route(sip, 0, &route);
  osip_uri_param_t* lr = nullptr;
  if (route != nullptr && route->url != nullptr) osip_uri_uparam_get_byname(route->url, const_cast<char*>("lr"), &lr);
  if (lr != nullptr) uri = route->url;
  if (uri == nullptr || uri->host == nullptr) return false;
  *host = uri->host;
  *port = (uri->port && uri->port[0]) ? osip_atoi(uri->port) : 5060;
  return true;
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
  if (sendto(socket, kCrlf, 4, 0, addr, len) == 4) {
    EXOSIP_TRACE(OSIP_INFO2, "eXosip: Keep Alive sent on UDP!\n");
  }
}

}  // namespace
}  // namespace exosip

using namespace exosip;

extern "C" {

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
  if (eXtl_udp.proto_port == 0) {
    eXtl_udp.proto_port = sockaddr_port(st.bound);
    EXOSIP_TRACE(OSIP_INFO1, "eXosip: Binding on port %i!\n", eXtl_udp.proto_port);
  }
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
  if (size_t(n) > kMaxDatagram) {
    EXOSIP_TRACE(OSIP_WARNING, "eXosip: datagram of %zd bytes from %s:%i is too large, dropped\n",
                 n, host, port);
    return 0;
  }
  if (n <= 5) {
    EXOSIP_TRACE(OSIP_INFO2, "Dummy SIP message received\n");
    return 0;
  }
  st.buffer[n] = '\0';
  EXOSIP_TRACE(OSIP_INFO1, "Received message: \n%s\n", st.buffer);
  EXOSIP_TRACE(OSIP_INFO1, "Message received from: %s:%i\n", host, port);
  _eXosip_handle_incoming_message(st.buffer, size_t(n), st.socket, host, port);
  return 0;
}

int udp_tl_send_message(osip_transaction_t* tr, osip_message_t* sip, char* host, int port,
                        int /*out_socket*/) {
  const int fd = udp().socket;
  if (fd < 0) return -1;
  sockaddr_storage dest{};
  socklen_t dest_len = 0;
  if (udp_tl_prepare_destination(tr, sip, host, port, &dest, &dest_len) != 0) return -1;
  char* text = nullptr;
  size_t length = 0;
  if (udp_tl_message_to_str(sip, &text, &length) != 0 || text == nullptr) return -1;
  EXOSIP_TRACE(OSIP_INFO1, "Message sent: (to dest=%s:%i)\n%s\n", host ? host : "", port, text);
  const ssize_t sent = sendto(fd, text, length, 0, reinterpret_cast<sockaddr*>(&dest), dest_len);
  osip_free(text);
  if (sent != ssize_t(length)) {
    EXOSIP_TRACE(OSIP_WARNING, "eXosip: sendto failed: %s\n", strerror(errno));
    return -1;
  }
  return 0;
}

int udp_tl_keepalive(void) {
  return udp_tl_for_each_keepalive_target(send_keepalive_datagram, nullptr) < 0 ? -1 : 0;
}

int udp_tl_set_socket(int socket) {
  UdpState& st = udp();
  if (st.socket >= 0 && st.socket != socket) close(st.socket);
  st.socket = socket;
  socklen_t len = sizeof st.bound;
  if (socket >= 0) getsockname(socket, reinterpret_cast<sockaddr*>(&st.bound), &len);
  return 0;
}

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
  std::lock_guard<std::recursive_mutex> guard(stack().mutex);
  eXtl_udp.tl_read_message = read_message ? read_message : udp_tl_read_message;
  eXtl_udp.tl_send_message = send_message ? send_message : udp_tl_send_message;
  eXtl_udp.tl_keepalive = keepalive ? keepalive : udp_tl_keepalive;
}

int udp_tl_get_socket(void) { return udp().socket; }

int udp_tl_reopen(void) {
  UdpState& st = udp();
  if (st.socket >= 0) close(st.socket);
  st.socket = -1;
  return udp_tl_open();
}

int udp_tl_prepare_destination(osip_transaction_t* tr, osip_message_t* sip, const char* host,
                               int port, struct sockaddr_storage* dest, socklen_t* dest_len) {
  if (sip == nullptr || dest == nullptr || dest_len == nullptr) return OSIP_BADPARAMETER;
  std::string target = host ? host : "";
  if (target.empty() && !default_destination(sip, &target, &port)) return OSIP_BADPARAMETER;
  if (port <= 0) port = 5060;
  masquerade_contacts(sip);
  if (!resolve(target.c_str(), port, eXtl_udp.proto_family, dest, dest_len)) {
    EXOSIP_TRACE(OSIP_ERROR, "eXosip: cannot resolve %s\n", target.c_str());
    return OSIP_UNKNOWN_HOST;
  }
  store_destination(tr, target.c_str(), port);
  if (tr != nullptr && MSG_IS_REQUEST(sip) && MSG_IS_REGISTER(sip)) {
    registration_remember_registrar(tr, *dest, *dest_len);
  }
  return 0;
}

int udp_tl_for_each_keepalive_target(udp_tl_keepalive_visit_fn visit, void* user) {
  if (options().keep_alive_ms <= 0) return 0;
  const int fd = udp().socket;
  if (fd < 0) return -1;
  int visited = 0;
  for (const auto& reg : stack().registrations) {
    if (reg->registrar_len == 0) continue;
    visit(fd, reinterpret_cast<const sockaddr*>(&reg->registrar), reg->registrar_len, user);
    ++visited;
  }
  return visited;
}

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
  snprintf(info.proxy, sizeof info.proxy, "%s", from->url->host);
  snprintf(info.nat_ip, sizeof info.nat_ip, "%s", received->gvalue);
  info.nat_port = port;
  eXosip_set_option(EXOSIP_OPT_ADD_ACCOUNT_INFO, &info);
}

}  // extern "C"
