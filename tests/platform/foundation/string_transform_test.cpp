/*
 * Checks the text transforms behind name search: Han characters to pinyin, removal of diacritics,
 * and upper-casing beyond ASCII. The first two are chained, since the first leaves tone marks that
 * the second removes.
 */
#include "platform/foundation/string_transform.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* input;
  // Syllables are separated by a space and a surname gets no special treatment.
  const char* pinyin;  // after both transforms
};

TEST(StringTransform, HanToTonelessPinyinOtherCharactersKept) {
  const Case cases[] = {
      {"李四", "li si"},          {"张三丰", "zhang san feng"}, {"绿", "lu"},
      {"SmithJohn", "SmithJohn"}, {"O'Brien", "O'Brien"},       {"", ""},
      {"Zoë", "Zoe"},             {"13912345678", "13912345678"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::strip_diacritics(platform::transform_mandarin_latin(c.input)), c.pinyin) << c.input;
  }
  // The first transform alone, with the tone mark still on the vowel.
  EXPECT_EQ(platform::transform_mandarin_latin("李"), "lǐ");
}

TEST(StringTransform, UpperCaseOfEveryLetter) {
  // The result can be longer than the input, as when ß becomes SS; characters without case pass
  // through.
  const std::pair<const char*, const char*> cases[] = {
      {"li si", "LI SI"}, {"zoë", "ZOË"}, {"straße", "STRASSE"}, {"李四 ls 138", "李四 LS 138"}, {"😀a", "😀A"}};
  for (const auto& [text, upper] : cases) EXPECT_EQ(platform::upper_case(text), upper) << text;
}

TEST(StringTransform, UsableFromSeveralThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::vector<std::string> results(4);
  for (size_t i = 0; i < results.size(); ++i)
    threads.emplace_back([&, i] {
      // Each thread writes only its own slot, so the transforms are the only thing the threads
      // share.
      for (int n = 0; n < 50; ++n) results[i] = platform::strip_diacritics(platform::transform_mandarin_latin("王五"));
    });
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r, "wang wu");
}

}  // namespace
