#include "app/account/cardRechargeReply.h"

#include <vector>

#include "platform/uikit/text_field.h"

namespace cardRechargeReply {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool canBeginNumber(const std::string& character) {
  return character.size() == 1 && (isDigit(character[0]) || character == "-" || character == "+" || character == ".");
}

// The first index at or after `from` where the characters hold `wanted`, in order; none if nowhere.
std::optional<size_t> findSequence(const std::vector<std::string>& characters, const std::vector<std::string>& wanted,
                                   size_t from) {
  for (size_t i = from; i + wanted.size() <= characters.size(); ++i) {
    size_t matched = 0;
    while (matched < wanted.size() && characters[i + matched] == wanted[matched]) ++matched;
    if (matched == wanted.size()) return i;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> balanceText(const std::string& replystr) {
  const std::vector<std::string> characters = ui::utf8_characters(replystr);
  const std::optional<size_t> marker = findSequence(characters, {"余", "额"}, 0);
  if (!marker) return std::nullopt;
  size_t start = *marker + 2;
  if (start < characters.size() && !canBeginNumber(characters[start])) ++start;
  const std::optional<size_t> end = findSequence(characters, {"元"}, start);
  if (!end) return std::nullopt;
  std::string balance;
  for (size_t i = start; i < *end; ++i) balance += characters[i];
  return balance;
}

bool isPositive(const std::string& text) {
  size_t i = text.find_first_not_of(" \t\n\r\f\v");
  if (i == std::string::npos) return false;
  bool negative = false;
  if (text[i] == '-' || text[i] == '+') negative = text[i++] == '-';
  bool nonZero = false, point = false;
  for (; i < text.size(); ++i) {
    if (text[i] == '.' && !point) {
      point = true;
    } else if (isDigit(text[i])) {
      nonZero = nonZero || text[i] != '0';
    } else {
      break;
    }
  }
  return nonZero && !negative;
}

}  // namespace cardRechargeReply
