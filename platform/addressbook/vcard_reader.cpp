// vCard text to people: unfolding, property names with groups and parameters, the N and TEL
// values, backslash escapes and quoted-printable values (common in older phones' exports).
#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/addressbook/address_book.h"

namespace platform::addressbook {
namespace {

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

std::vector<Person> parse_vcards(const std::string& text) {
  std::vector<Person> people;
  // Holds a value only between BEGIN and END. A card that never ends is dropped, and a second
  // BEGIN starts over with an empty one.
  std::optional<Person> card;
  for (const std::string& line : unfold(text)) {
    Property p;
    if (!parse_property(line, p)) continue;
    const std::string value = upper(trim(p.value));
    if (p.name == "BEGIN" && value == "VCARD") {
      card = Person{};
    } else if (p.name == "END" && value == "VCARD") {
      if (card) people.push_back(std::move(*card));
      card.reset();
    } else if (card && p.name == "N") {
      std::vector<std::string> parts = split_components(p.value);
      // The family name comes first in N: "Doe;Ann;;;" gives last name "Doe" and first name "Ann".
      // A repeated N replaces the earlier names.
      card->last_name = parts.size() > 0 ? parts[0] : "";
      card->first_name = parts.size() > 1 ? parts[1] : "";
    } else if (card && p.name == "TEL") {
      // Taking the first component cuts URI parameters: "tel:+123;ext=5" leaves "tel:+123", then
      // "+123".
      std::string number = split_components(p.value).front();
      if (number.rfind("tel:", 0) == 0) number = number.substr(4);
      if (!trim(number).empty()) card->phones.push_back(trim(number));
    }
  }
  return people;
}

}  // namespace platform::addressbook
