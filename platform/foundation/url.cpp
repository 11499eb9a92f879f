/*
 * Splits URLs and converts percent-escapes with plain string operations, leaving only the UTF-8
 * check to ICU. parse_url peels the text from both ends: scheme first, then fragment, query and
 * authority, and what remains is the path. It decodes nothing, so a caller passes the part it
 * wants to percent_decoded_utf8.
 */
#include "platform/foundation/url.h"

#include <unicode/ustring.h>

namespace platform {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The host of an authority: without the user part before the last "@" and without a ":port".
std::string host_of(const std::string& authority) {
  const size_t at = authority.rfind('@');
  std::string host = at == std::string::npos ? authority : authority.substr(at + 1);
  // A bracketed IPv6 host has colons of its own, so it is cut at the bracket: "[::1]:80" gives
  // "[::1]". Without a closing bracket the text is kept whole.
  if (!host.empty() && host.front() == '[') {
    const size_t close = host.find(']');
    return close == std::string::npos ? host : host.substr(0, close + 1);
  }
  const size_t colon = host.find(':');
  return colon == std::string::npos ? host : host.substr(0, colon);
}

bool is_utf8(const std::string& bytes) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  // With no output buffer ICU only measures. Well-formed bytes then report an overflow, or the
  // not-terminated warning for empty text; malformed bytes give an error outside the accepted
  // ones.
  u_strFromUTF8(nullptr, 0, &length, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  return status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING || U_SUCCESS(status);
}

}  // namespace

std::optional<Url> parse_url(const std::string& text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || !is_alpha(text[0])) return std::nullopt;
  for (size_t i = 1; i < colon; ++i)
    if (!is_alpha(text[i]) && !is_digit(text[i]) && text[i] != '+' && text[i] != '-' && text[i] != '.')
      return std::nullopt;
  Url url;
  url.scheme = text.substr(0, colon);
  std::string rest = text.substr(colon + 1);
  // The fragment goes first, so that a "?" behind the "#" is not taken for a query: "a#b?c" leaves
  // path "a" and no query.
  if (const size_t hash = rest.find('#'); hash != std::string::npos) rest.resize(hash);
  if (const size_t question = rest.find('?'); question != std::string::npos) {
    url.query = rest.substr(question + 1);
    rest.resize(question);
  }
  // "//box:8/p" gives host "box" and path "/p". Without "//" everything left is the path, and the
  // host stays empty.
  if (rest.rfind("//", 0) == 0) {
    const size_t end = rest.find('/', 2);
    url.host = host_of(rest.substr(2, end == std::string::npos ? std::string::npos : end - 2));
    rest = end == std::string::npos ? "" : rest.substr(end);
  }
  url.path = rest;
  return url;
}

std::string percent_encoded(const std::string& text) {
  return percent_encoded(text, [](unsigned char byte) {
    const char c = static_cast<char>(byte);
    return is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~';
  });
}

std::string percent_encoded(const std::string& text, bool (*keep)(unsigned char byte)) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // A plain char may be negative, which would make the shift below index outside kHex. Byte 0xE4
    // gives digits 14 and 4, so "%E4".
    const auto byte = static_cast<unsigned char>(c);
    if (keep(byte)) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

std::optional<std::string> percent_decoded_utf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // The bounds test covers both digits, because the second is read only when the first was
    // valid.
    const int high = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
    const int low = high < 0 ? -1 : hex_value(text[i + 2]);
    if (low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  // Checked once at the end, since one character may be spread over several escapes.
  if (!is_utf8(out)) return std::nullopt;
  return out;
}

}  // namespace platform
