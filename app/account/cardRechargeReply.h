#pragma once
// The new balance in a recharge card's reply: a successful reply's "replystr" carries it after
// "余额" and before "元", as in "充值成功，余额:12.30元". The text is outside input, read by
// characters (never bytes): any text is read without fault and nothing past its end.
#include <optional>
#include <string>

namespace cardRechargeReply {

// The text between "余额" and the first "元" after it, unchanged. One character right after
// "余额" is skipped as a separator unless it can begin the number (a digit, a sign or a point),
// so "余额100元" reads "100" as "余额：100元" does. None when "余额" is missing, ends the text or
// has no "元" after it.
std::optional<std::string> balanceText(const std::string& replystr);

// The text read as a decimal number is greater than 0: after leading blanks, an optional sign,
// digits with at most one point; whatever follows is ignored, and no number reads as 0.
bool isPositive(const std::string& text);

}  // namespace cardRechargeReply
