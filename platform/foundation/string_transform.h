#pragma once
// The two string transforms the contacts need: Mandarin to Latin (Han characters become toneless
// pinyin syllables separated by single blanks; other characters stay) and diacritics stripping.
// Both are safe to call from any thread.
#include <string>

namespace platform {

std::string transform_mandarin_latin(const std::string& utf8);
std::string strip_diacritics(const std::string& utf8);

}  // namespace platform
