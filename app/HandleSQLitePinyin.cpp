// The pinyin and keypad-digit forms of names that the contacts table stores.
#include <unordered_map>

#include <unicode/unistr.h>

#include "app/HandleSQLite.h"
#include "platform/foundation/string_transform.h"

namespace {

// The first character (code point) of UTF-8 text.
std::string first_character(const std::string& text) {
  if (text.empty()) return text;
  const auto lead = static_cast<unsigned char>(text[0]);
  const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 4;
  return text.substr(0, length);
}

}  // namespace

std::string HandleSQLite::getPinYin(const std::string& text) {
  std::string pinyin = platform::strip_diacritics(platform::transform_mandarin_latin(text));
  return pinyin.empty() ? "zzz" : pinyin;
}

std::string HandleSQLite::getPY(const std::string& text) {
  // The same characters come again and again in names: remember their initials.
  thread_local std::unordered_map<char16_t, icu::UnicodeString> initials;
  const icu::UnicodeString units = icu::UnicodeString::fromUTF8(text);
  icu::UnicodeString out;
  for (int32_t i = 0; i < units.length(); ++i) {
    const char16_t unit = units.charAt(i);
    // Half of a character beyond the Basic Multilingual Plane passes the transliteration
    // unchanged, so the two halves join back into that character.
    if (U16_IS_SURROGATE(unit)) {
      out.append(unit);
      continue;
    }
    auto found = initials.find(unit);
    if (found == initials.end()) {
      std::string one;
      icu::UnicodeString(unit).toUTF8String(one);
      const std::string initial = first_character(getPinYin(one));
      found = initials.emplace(unit, icu::UnicodeString::fromUTF8(initial.empty() ? "z" : initial)).first;
    }
    out.append(found->second);
  }
  std::string utf8;
  return out.toUTF8String(utf8);
}

std::string HandleSQLite::pinYinToNum(const std::string& text) {
  static const char kKeypad[] = "22233344455566677778889999";  // a..z
  std::string digits;
  for (char c : text)
    if (c >= 'a' && c <= 'z') digits += kKeypad[c - 'a'];
  return digits;
}
