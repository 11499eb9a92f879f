// The cut of the record lists out of a reply text: what it yields for the texts the service and
// a broken reply can send.
#include "app/account/record_list.h"

#include <gtest/gtest.h>

namespace {

using Outcome = RecordListOutcome;

// NoList means that a bracket is missing, Unreadable that both are there but what they enclose
// can't be read. The cut ends at the first ], so "[{'a':'1]2'}]" is cut inside the value and
// refused.
TEST(RecordList, CutsReadsOrRefusesTheListText) {
  struct Case {
    const char* what;
    std::string text;
    bool line_breaks_to_spaces;
    Outcome outcome;
    std::string rows;  // the rows as JSON, when read
  };
  // In "[{},{},{'a':'1'},{},{}]" the first {} stays, having no comma before it, while the other
  // three go.
  const Case cases[] = {
      {"the service's list", "x[{'a':'1'},{'a':2},{}]y", false, Outcome::Rows, R"([{"a":"1"},{"a":2}])"},
      {"every empty object after a comma goes", "[{},{},{'a':'1'},{},{}]", false, Outcome::Rows, R"([{},{"a":"1"}])"},
      {"elements of any kind", "['x',7,null,{'a':'1'}]", false, Outcome::Rows, R"(["x",7,null,{"a":"1"}])"},
      {"line breaks become spaces", "[{'a':'1\n2'}]", true, Outcome::Rows, R"([{"a":"1 2"}])"},
      {"unless not asked", "[{'a':'1\n2'}]", false, Outcome::Unreadable, ""},
      {"no [", "{'a':'1'}]", false, Outcome::NoList, ""},
      {"no ]", "[{'a':'1'}", false, Outcome::NoList, ""},
      {"nothing at all", "", false, Outcome::NoList, ""},
      {"] before [", "]x[{'a':'1'}]", false, Outcome::Unreadable, ""},
      {"] at once before [", "][", false, Outcome::Unreadable, ""},
      {"a ] inside a value", "[{'a':'1]2'}]", false, Outcome::Unreadable, ""},
      {"empty", "[]", false, Outcome::Unreadable, ""},
      {"only the trailing object", "[{}]", false, Outcome::Rows, "[{}]"},
      {"nested deeply", std::string(100000, '[') + "]", false, Outcome::Unreadable, ""},
      {"not UTF-8", "[{'a':'\xff'}]", false, Outcome::Unreadable, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RecordList list = cutRecordList(c.text, c.line_breaks_to_spaces);
    EXPECT_EQ(list.outcome, c.outcome);
    // Comparing the dumped text keeps types apart: the number 2 and the string "2" would print
    // differently.
    if (c.outcome == Outcome::Rows)
      EXPECT_EQ(nlohmann::json(list.rows).dump(), c.rows);
    else
      EXPECT_TRUE(list.rows.empty());
  }
}

// At 100000 levels, code that called itself once per level would risk running out of stack,
// whether while reading, copying or destroying the value.
TEST(RecordList, ADeeplyNestedElementIsReadWithoutRecursion) {
  const int depth = 100000;
  std::string text = "[";
  for (int i = 0; i < depth; ++i) text += "{'a':";
  text += "1" + std::string(depth, '}') + ",'x']";
  const RecordList list = cutRecordList(text, false);
  EXPECT_EQ(list.outcome, RecordListOutcome::Rows);
  ASSERT_EQ(list.rows.size(), 2u);
  // The member "a" holds another object, not a plain value, so it reads as empty text.
  EXPECT_EQ(recordText(list.rows[0], "a"), "");
  EXPECT_EQ(list.rows[1], "x");
}

// Numbers keep their JSON spelling and true becomes "1". An object, a missing member and a record
// that isn't an object all give empty text instead of an error.
TEST(RecordList, MembersReadAsText) {
  const auto record = nlohmann::json::parse(R"({"s":"50","n":50,"f":0.2,"b":true,"o":{}})");
  EXPECT_EQ(recordText(record, "s"), "50");
  EXPECT_EQ(recordText(record, "n"), "50");
  EXPECT_EQ(recordText(record, "f"), "0.2");
  EXPECT_EQ(recordText(record, "b"), "1");
  EXPECT_EQ(recordText(record, "o"), "");
  EXPECT_EQ(recordText(record, "missing"), "");
  EXPECT_EQ(recordText(nlohmann::json("x"), "s"), "");
}

}  // namespace
