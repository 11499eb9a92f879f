// Reply bodies to UTF-8 by their declared charset.
#include <algorithm>
#include <cctype>
#include <memory>

#include <unicode/ucnv.h>

#include "platform/net/http_client.h"

namespace platform::net {
namespace {

// A Latin-1 byte equals its code point, so bytes from 0x80 up need exactly two UTF-8 bytes: 0xE9
// gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9. Hence the reserve of twice the size.
std::string latin1_to_utf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string lower(std::string text) {
  // The unsigned char parameter matters: tolower is undefined for the negative values a plain char
  // may hold.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

std::string decode_to_utf8(const std::string& bytes, const std::string& charset) {
  const std::string name = lower(charset);
  if (name.empty() || name == "iso-8859-1" || name == "latin1" || name == "iso8859-1") return latin1_to_utf8(bytes);
  UErrorCode status = U_ZERO_ERROR;
  // Output is at most 3 UTF-8 bytes per input byte (U+FFFD for each bad one) plus a terminator.
  std::string out(bytes.size() * 3 + 4, '\0');
  int32_t length = ucnv_convert("UTF-8", name.c_str(), out.data(), static_cast<int32_t>(out.size()), bytes.data(),
                                static_cast<int32_t>(bytes.size()), &status);
  // On overflow ucnv_convert still returns the full length needed, so a second call with that size
  // plus a terminator fits. The status must be reset first, because ICU calls do nothing when
  // handed a failed one.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<size_t>(length) + 1, '\0');
    status = U_ZERO_ERROR;
    length = ucnv_convert("UTF-8", name.c_str(), out.data(), static_cast<int32_t>(out.size()), bytes.data(),
                          static_cast<int32_t>(bytes.size()), &status);
  }
  // A charset name ICU does not know ends here and is read as Latin-1, which accepts any byte.
  if (U_FAILURE(status)) return latin1_to_utf8(bytes);
  // Cuts off the terminator and the unused zero bytes.
  out.resize(static_cast<size_t>(length));
  return out;
}

std::string HttpResponse::header(const std::string& name) const {
  // When a header is repeated, the first one in the list wins.
  const std::string wanted = lower(name);
  for (const auto& [key, value] : headers)
    if (lower(key) == wanted) return value;
  return {};
}

std::string HttpResponse::charset() const {
  const std::string type = lower(header("Content-Type"));
  size_t at = type.find("charset=");
  if (at == std::string::npos) return {};
  // Skips the 8 characters of "charset=". For text/html; charset="UTF-8"; a=b this leaves "utf-8"
  // once the next parameter, the quotes and the spaces are gone. Without a semicolon, find gives
  // npos and substr keeps the rest.
  std::string value = type.substr(at + 8);
  value = value.substr(0, value.find(';'));
  value.erase(std::remove_if(value.begin(), value.end(), [](char c) { return c == '"' || c == '\'' || c == ' '; }),
              value.end());
  return value;
}

std::string HttpResponse::text() const { return decode_to_utf8(body, charset()); }

}  // namespace platform::net
