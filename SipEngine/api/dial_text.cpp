// What the facade accepts from the user before it builds an address of it.
#include "SipEngine/api/dial_text.h"

#include <cstdlib>
#include <cstring>

namespace {

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Null and empty text fail, so the callers need no check of their own.
bool all_of(const char* text, bool (*accepted)(char)) {
  if (!text || !*text) return false;
  for (const char* p = text; *p; ++p)
    if (!accepted(*p)) return false;
  return true;
}

// strchr also finds the terminating zero, hence the explicit test for it. Characters such as '@',
// ':' and ';', which have a meaning in a SIP address, are refused.
bool in_user_part(char c) { return is_ascii_alnum(c) || (c != '\0' && std::strchr("-_.!~*'()+", c)); }

// The number rules drop every one of these but the digits and '+'.
bool in_flattened_number(char c) { return c != '\0' && std::strchr("0123456789 ()+-/", c); }

bool in_host_name(char c) { return is_ascii_alnum(c) || c == '.' || c == '-'; }

bool in_ipv6(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.'; }

bool in_port(char c) { return c >= '0' && c <= '9'; }

bool is_port(const char* text) {
  // The limit of five digits keeps strtol far from overflow; 70000 still gets through to the range
  // check and fails there.
  if (!all_of(text, in_port) || std::strlen(text) > 5) return false;
  const long port = std::strtol(text, nullptr, 10);
  return port >= 1 && port <= 65535;
}

bool span_is(const char* begin, const char* end, bool (*accepted)(char)) {
  if (begin == end) return false;
  for (const char* p = begin; p != end; ++p)
    if (!accepted(*p)) return false;
  return true;
}

}  // namespace

bool dial_text_is_plain(const char* text) { return all_of(text, in_user_part); }

// The whole text must fit one of the two sets: "+49 (30) 12-34" passes by the second, "alice 1"
// fits neither.
bool dial_number_is_safe(const char* number) {
  return dial_text_is_plain(number) || all_of(number, in_flattened_number);
}

bool dial_server_is_safe(const char* server) {
  if (!server || !*server) return false;
  const char* host_end;
  if (server[0] == '[') {
    const char* close = std::strchr(server, ']');
    if (!close || !span_is(server + 1, close, in_ipv6)) return false;
    host_end = close + 1;
  } else {
    // An IPv6 address needs its brackets: in "::1" the first colon leaves an empty host, which
    // span_is refuses, while "[::1]:5060" passes.
    host_end = std::strchr(server, ':');
    if (!host_end) host_end = server + std::strlen(server);
    if (!span_is(server, host_end, in_host_name)) return false;
  }
  return *host_end == '\0' || (*host_end == ':' && is_port(host_end + 1));
}

bool dial_uri_is_safe(const char* uri) {
  if (!uri || !*uri) return false;
  // Refuses control characters such as CR and LF, which end lines in SIP. The bytes are read as
  // unsigned because UTF-8 bytes from 0x80 up could otherwise be negative and fail the comparison
  // with 0x20.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(uri); *p; ++p)
    if (*p < 0x20 || *p == 0x7f) return false;
  return true;
}
