#pragma once
// The parts of a URL that the app reads when another app opens one into it, and percent-decoding
// and -encoding of a part. The URL is outside input: any text is read without fault.
#include <optional>
#include <string>

namespace platform {

struct Url {
  std::string scheme;
  std::string host;   // as written, letter case kept; "" when the URL has no "//" authority
  std::string path;
  std::string query;  // after the first "?", before any "#", still percent-encoded
};

// None when the text does not begin with a scheme (a letter, then letters, digits, "+", "-" or
// ".") and ":".
std::optional<Url> parse_url(const std::string& text);

// Every byte but the letters, digits and "-._~" as "%" and two hexadecimal digits.
std::string percent_encoded(const std::string& text);
// Every byte that `keep` does not keep as "%" and two hexadecimal digits.
std::string percent_encoded(const std::string& text, bool (*keep)(unsigned char byte));

// Every "%" and two hexadecimal digits become that byte. None when a "%" is not followed by two
// hexadecimal digits or the bytes are not UTF-8.
std::optional<std::string> percent_decoded_utf8(const std::string& text);

}  // namespace platform
