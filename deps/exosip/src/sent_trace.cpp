// The trace of a sent datagram, with every digest response masked: a logged response with its
// nonce is enough to guess the password offline.
#include <cctype>
#include <string>
#include <strings.h>

#include "exosip_internal.h"

namespace exosip {
namespace {

bool header_is(const std::string& text, size_t line, const char* name) {
  return strncasecmp(text.c_str() + line, name, strlen(name)) == 0;
}

bool token_char(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; }

// Overwrites the value of each response parameter in text[begin, end) with '*'.
void mask_response_values(std::string& text, size_t begin, size_t end) {
  static const char kName[] = "response";
  const size_t name_length = sizeof kName - 1;
  for (size_t at = begin; at + name_length < end; ++at) {
    if (strncasecmp(text.c_str() + at, kName, name_length) != 0 || (at > begin && token_char(text[at - 1]))) continue;
    size_t value = at + name_length;
    while (value < end && (text[value] == ' ' || text[value] == '\t')) ++value;
    if (value >= end || text[value] != '=') continue;
    ++value;
    while (value < end && (text[value] == ' ' || text[value] == '\t')) ++value;
    const bool quoted = value < end && text[value] == '"';
    if (quoted) ++value;
    for (; value < end && text[value] != (quoted ? '"' : ','); ++value) text[value] = '*';
    at = value;
  }
}

std::string text_with_masked_digests(const char* text) {
  std::string masked = text != nullptr ? text : "";
  for (size_t line = 0; line < masked.size();) {
    size_t end = masked.find("\r\n", line);
    if (end == std::string::npos) end = masked.size();
    if (end == line) break;  // the body follows: no header there
    if (header_is(masked, line, "Authorization:") || header_is(masked, line, "Proxy-Authorization:")) {
      mask_response_values(masked, line, end);
    }
    line = end + 2;
  }
  return masked;
}

}  // namespace
}  // namespace exosip

extern "C" void udp_tl_trace_sent(const char* host, int port, const char* text) {
  if (!osip_is_trace_level_activate(OSIP_INFO1)) return;
  const std::string masked = exosip::text_with_masked_digests(text);
  osip_trace(__FILE__, __LINE__, OSIP_INFO1, nullptr, "Message sent: (to dest=%s:%i)\n%s\n", host ? host : "", port,
             masked.c_str());
}
