// Socket addresses: IPv4 and IPv6 in one union, printed and parsed as numeric text.
#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "pjlib.h"

// Hands out the platform's own constant through a function, so callers need not include the system
// socket headers.
int pj_AF_INET() { return AF_INET; }
int pj_AF_INET6() { return AF_INET6; }

// Accepts numeric text only, with no name lookup. Null or empty text succeeds and leaves the
// wildcard address with the given port. When parsing fails, the family and port have already been
// written.
pj_status_t pj_sockaddr_init(int af, pj_sockaddr* addr, const pj_str_t* text, pj_uint16_t port) {
  if (!addr || (af != AF_INET && af != AF_INET6)) return PJ_EINVAL;
  std::memset(addr, 0, sizeof(*addr));
  addr->addr.sa_family = static_cast<sa_family_t>(af);
  // The family has to be stored first, because the setter picks the IPv4 or IPv6 port field by it.
  pj_sockaddr_set_port(addr, port);
  if (!text || !text->ptr || text->slen <= 0) return PJ_SUCCESS;
  // INET6_ADDRSTRLEN counts the terminating null, so text must be strictly shorter than it.
  if (text->slen >= INET6_ADDRSTRLEN) return PJ_EINVAL;
  // pj_str_t carries a length, while inet_pton needs a terminated string, hence the copy.
  const std::string numeric(text->ptr, static_cast<size_t>(text->slen));
  void* raw = af == AF_INET ? static_cast<void*>(&addr->ipv4.sin_addr)
                            : static_cast<void*>(&addr->ipv6.sin6_addr);
  return inet_pton(af, numeric.c_str(), raw) == 1 ? PJ_SUCCESS : PJ_EINVAL;
}

pj_bool_t pj_sockaddr_has_addr(const pj_sockaddr_t* addr) {
  const auto* a = static_cast<const pj_sockaddr*>(addr);
  if (!a) return PJ_FALSE;
  if (a->addr.sa_family == AF_INET) return a->ipv4.sin_addr.s_addr != 0;
  if (a->addr.sa_family == AF_INET6) return !IN6_IS_ADDR_UNSPECIFIED(&a->ipv6.sin6_addr);
  return PJ_FALSE;
}

pj_uint16_t pj_sockaddr_get_port(const pj_sockaddr_t* addr) {
  const auto* a = static_cast<const pj_sockaddr*>(addr);
  if (!a) return 0;
  return ntohs(a->addr.sa_family == AF_INET6 ? a->ipv6.sin6_port : a->ipv4.sin_port);
}

void pj_sockaddr_set_port(pj_sockaddr* addr, pj_uint16_t port) {
  if (addr->addr.sa_family == AF_INET6)
    addr->ipv6.sin6_port = htons(port);
  else
    addr->ipv4.sin_port = htons(port);
}

unsigned pj_sockaddr_get_len(const pj_sockaddr_t* addr) {
  const auto* a = static_cast<const pj_sockaddr*>(addr);
  return a && a->addr.sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

// Bit 0 of flags appends the port, and IPv6 then gets brackets to keep its colons apart from the
// port's: "[::1]:5060" against plain "::1". A short buffer gets truncated but terminated text.
char* pj_sockaddr_print(const pj_sockaddr_t* addr, char* buffer, int size, unsigned flags) {
  const auto* a = static_cast<const pj_sockaddr*>(addr);
  if (!buffer || size <= 0) return buffer;
  buffer[0] = '\0';
  if (!a) return buffer;
  char numeric[INET6_ADDRSTRLEN] = "";
  const bool v6 = a->addr.sa_family == AF_INET6;
  const void* raw = v6 ? static_cast<const void*>(&a->ipv6.sin6_addr)
                       : static_cast<const void*>(&a->ipv4.sin_addr);
  if (!inet_ntop(v6 ? AF_INET6 : AF_INET, raw, numeric, sizeof(numeric))) return buffer;
  if (flags & 1)
    std::snprintf(buffer, size, v6 ? "[%s]:%u" : "%s:%u", numeric, pj_sockaddr_get_port(a));
  else
    std::snprintf(buffer, size, "%s", numeric);
  return buffer;
}

// The shorter address sorts first; equal lengths compare as raw bytes, so port, padding and IPv6
// scope count too.
int pj_sockaddr_cmp(const pj_sockaddr_t* a, const pj_sockaddr_t* b) {
  const unsigned length = pj_sockaddr_get_len(a);
  if (length != pj_sockaddr_get_len(b)) return length < pj_sockaddr_get_len(b) ? -1 : 1;
  return std::memcmp(a, b, length);
}
