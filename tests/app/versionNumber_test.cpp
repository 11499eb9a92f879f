/*
 * Checks versionNumber against a table: "7.0.4" reads as 7, an exponent is left out, and text
 * without a leading number gives 0.
 */
#include "app/versionNumber.h"

#include <gtest/gtest.h>

namespace {

TEST(VersionNumber, ReadsTheLeadingDecimalNumber) {
  // "1.10" reads as 1.1, so it ranks below "1.9".
  const std::vector<std::pair<std::string, double>> cases = {
      {"1.9", 1.9},  {"1.10", 1.1},   {"7.0.4", 7.0}, {"4.3", 4.3}, {" 6.1", 6.1}, {"2 beta", 2},
      {"1e5", 1},    {"", 0},         {"beta", 0},    {"-1", 0},    {"inf", 0},    {"nan", 0},
      {".5", 0},     {"0x10", 0},
  };
  for (const auto& [text, number] : cases) EXPECT_DOUBLE_EQ(versionNumber(text), number) << '"' << text << '"';
}

}  // namespace
