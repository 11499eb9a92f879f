#pragma once
// The string transforms the contacts need: Mandarin to Latin (Han characters become toneless
// pinyin syllables separated by single blanks; other characters stay), diacritics stripping and
// upper-casing. All are safe to call from any thread.
#include <string>

namespace platform {

std::string transform_mandarin_latin(const std::string& utf8);
std::string strip_diacritics(const std::string& utf8);
// Every letter in its upper case, by the root locale's rules (so "ß" becomes "SS").
std::string upper_case(const std::string& utf8);

}  // namespace platform
