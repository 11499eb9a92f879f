// vCard text to people: the encoding (UTF-8 with or without a byte-order mark, UTF-16 with one),
// unfolding, property names with groups and parameters, the N and TEL values, backslash escapes
// and quoted-printable values (common in older phones' exports).
#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/addressbook/address_book.h"
#include "platform/foundation/log.h"

namespace platform::addressbook {
namespace {

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// UTF-16 after its byte-order mark; a lone surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::string_view bytes, bool big_endian) {
  auto unit = [&](size_t i) -> char16_t {
    const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<char16_t>(big_endian ? (a << 8 | b) : (b << 8 | a));
  };
  std::string out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char16_t u = unit(i);
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
      append_utf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (unit(i + 2) - 0xDC00));
      i += 2;
    } else {
      append_utf8(out, u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
    }
  }
  return out;
}

// The file's text as UTF-8; none, with the reason logged, when it is no text this reads.
std::optional<std::string> as_utf8(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return std::string(bytes.substr(3));
  if (bytes.substr(0, 2) == "\xFF\xFE") return utf16_to_utf8(bytes.substr(2), false);
  if (bytes.substr(0, 2) == "\xFE\xFF") return utf16_to_utf8(bytes.substr(2), true);
  if (bytes.find('\0') != std::string_view::npos) {
    log_warning("address book not read: it holds NUL bytes, as UTF-16 without a byte-order mark does");
    return std::nullopt;
  }
  return std::string(bytes);
}

std::string upper(std::string_view text) {
  std::string out(text);
  // The parameter is unsigned char because toupper is undefined for negative values, which UTF-8
  // bytes are where char is signed.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
  return out;
}

// Joins folded lines: a line break followed by a blank or a tab continues the line. Quoted-
// printable values also continue after a line ending in "=".
std::vector<std::string> unfold(const std::string& text) {
  std::vector<std::string> lines;
  std::string current;
  size_t i = 0;
  // The bound includes text.size(), so a text ending in a line break yields a last empty line. It
  // has no colon, and parse_property rejects it.
  while (i <= text.size()) {
    size_t end = text.find('\n', i);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(i, end - i);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    i = end + 1;
    // A non-empty current means a quoted-printable value is still open; its next line is then
    // appended whole, leading blank included. Otherwise one blank goes: "TEL:12" and " 34" become
    // "TEL:1234".
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !lines.empty() && current.empty()) {
      lines.back() += line.substr(1);
      continue;
    }
    if (!current.empty()) {  // quoted-printable soft break
      current += line;
    } else {
      current = line;
    }
    // Asking for the encoding's name keeps base64 data that ends in "=" padding from swallowing
    // the next line.
    if (!current.empty() && current.back() == '=' && upper(current).find("QUOTED-PRINTABLE") != std::string::npos) {
      current.pop_back();
      continue;
    }
    lines.push_back(std::move(current));
    // A moved-from string has no guaranteed content, and the tests above rely on current being
    // empty between lines.
    current.clear();
  }
  // A text that ends on a soft break still delivers its last line.
  if (!current.empty()) lines.push_back(std::move(current));
  return lines;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string decode_quoted_printable(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    // Both digits must exist and be hexadecimal: "=41" becomes 4 * 16 + 1 = 65, "A", while a
    // trailing "=4" is copied as it stands.
    if (value[i] == '=' && i + 2 < value.size() && hex_value(value[i + 1]) >= 0 && hex_value(value[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(value[i + 1]) * 16 + hex_value(value[i + 2])));
      i += 2;
    } else {
      out.push_back(value[i]);
    }
  }
  return out;
}

// Splits a structured value at unescaped ";" and undoes the backslash escapes of each part.
std::vector<std::string> split_components(std::string_view value) {
  // Starting with one part means that even an empty value gives one empty string, so callers may
  // use front().
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // The escaped character is consumed here and never reaches the ";" test: "Doe\;Jr;Ann" gives
    // "Doe;Jr" and "Ann". A lone backslash at the end is kept.
    if (c == '\\' && i + 1 < value.size()) {
      const char next = value[++i];
      parts.back().push_back(next == 'n' || next == 'N' ? '\n' : next);
    } else if (c == ';') {
      parts.emplace_back();
    } else {
      parts.back().push_back(c);
    }
  }
  return parts;
}

struct Property {
  std::string name;    // upper case, without its group
  std::string params;  // upper case
  std::string value;
};

// Turns "item1.TEL;TYPE=cell:+123" into name "TEL", params ";TYPE=CELL" and value "+123". A line
// without a colon returns false and leaves out untouched.
bool parse_property(const std::string& line, Property& out) {
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return false;
  std::string head = upper(std::string_view(line).substr(0, colon));
  const size_t semicolon = head.find(';');
  out.params = semicolon == std::string::npos ? "" : head.substr(semicolon);
  // Without a semicolon the length is npos, which keeps the whole head.
  head = head.substr(0, semicolon);
  if (const size_t dot = head.rfind('.'); dot != std::string::npos) head = head.substr(dot + 1);
  out.name = head;
  out.value = line.substr(colon + 1);
  if (out.params.find("QUOTED-PRINTABLE") != std::string::npos) out.value = decode_quoted_printable(out.value);
  return true;
}

std::string trim(std::string text) {
  // For all-blank text the search gives npos and everything is erased; the next line then computes
  // npos + 1 = 0, which is valid on the empty string.
  text.erase(0, text.find_first_not_of(" \t"));
  text.erase(text.find_last_not_of(" \t") + 1);
  return text;
}

}  // namespace

std::vector<Person> parse_vcards(const std::string& bytes) {
  std::vector<Person> people;
  const std::optional<std::string> text = as_utf8(bytes);
  if (!text) return people;
  Person card;
  bool in_card = false;
  // A card cut short is kept: its name and numbers are worth more than the missing line.
  auto keep_unfinished = [&] {
    if (!in_card) return;
    log_warning("address book: a card without END:VCARD is read as it stands");
    people.push_back(std::exchange(card, Person{}));
  };
  for (const std::string& line : unfold(*text)) {
    Property p;
    if (!parse_property(line, p)) continue;
    const std::string value = upper(trim(p.value));
    if (p.name == "BEGIN" && value == "VCARD") {
      keep_unfinished();
      in_card = true;
    } else if (p.name == "END" && value == "VCARD") {
      if (in_card) people.push_back(std::exchange(card, Person{}));
      in_card = false;
    } else if (in_card && p.name == "N") {
      std::vector<std::string> parts = split_components(p.value);
      card.last_name = parts.size() > 0 ? parts[0] : "";
      card.first_name = parts.size() > 1 ? parts[1] : "";
    } else if (in_card && p.name == "TEL") {
      // A tel: URI keeps its parameters (";ext=" and the like); a text value is one component.
      const std::string number =
          value.rfind("TEL:", 0) == 0 ? trim(p.value).substr(4) : trim(split_components(p.value).front());
      if (!trim(number).empty()) card.phones.push_back(trim(number));
    }
  }
  keep_unfinished();
  return people;
}

}  // namespace platform::addressbook
