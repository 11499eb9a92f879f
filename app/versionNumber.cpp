#include "app/versionNumber.h"

#include <charconv>

double versionNumber(const std::string& text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  while (begin != end && (*begin == ' ' || *begin == '\t')) ++begin;
  // Plain decimals only: no sign, exponent, "inf" or "nan", whatever else follows the digits.
  if (begin == end || *begin < '0' || *begin > '9') return 0;
  double number = 0;
  const auto [stop, error] = std::from_chars(begin, end, number, std::chars_format::fixed);
  return error == std::errc() ? number : 0;
}
