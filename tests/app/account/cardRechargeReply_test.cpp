#include "app/account/cardRechargeReply.h"

#include <gtest/gtest.h>

namespace {

using cardRechargeReply::balanceText;
using cardRechargeReply::isPositive;

TEST(CardRechargeReply, BalanceBetweenTheMarkerAndYuanReadByCharacters) {
  struct Case {
    const char* replystr;
    std::optional<std::string> balance;
  };
  const Case cases[] = {
      {"充值成功，余额:12.30元", "12.30"},
      {"充值成功，余额：8.5元，欢迎使用", "8.5"},
      {"余额100元", "100"},  // a digit right after the marker is the balance's own
      {"余额 -5元", "-5"},
      {"余额-5元", "-5"},
      {"余额.50元", ".50"},
      {"余额::3元", ":3"},
      {"余额😀7元", "7"},  // a character outside the Basic Multilingual Plane is one character too
      {"余额：元", ""},
      {"余额元", std::nullopt},  // the "元" is taken as the separator, and no other follows
      {"充值成功，余额", std::nullopt},
      {"充值成功，余额：", std::nullopt},
      {"余额:12.30", std::nullopt},
      {"5元，余额:3", std::nullopt},
      {"充值成功", std::nullopt},
      {"余", std::nullopt},
      {"", std::nullopt},
      {"余额\xe5\x85", std::nullopt},  // cut inside a character
      {"\xff余额:\xfe""1元", "\xfe""1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replystr);
    EXPECT_EQ(balanceText(c.replystr), c.balance);
  }
}

TEST(CardRechargeReply, PositiveAsTheBalanceReadsAsANumber) {
  for (const char* yes : {"12.30", "0.01", " 5", "+5", "100元", "1.2.3", "00000000000000000000000000000001"})
    EXPECT_TRUE(isPositive(yes)) << yes;
  for (const char* no : {"", "0", "0.00", "-5", "-0.5", ".", "abc", "元5", "--5", " ", "0x1A"})
    EXPECT_FALSE(isPositive(no)) << no;
}

}  // namespace
