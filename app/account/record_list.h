#pragma once
// The account server's record lists (payments, calls) come as a loose list text inside a reply:
// members in single quotes and a trailing empty object, such as
//   [{'riqi':'2014-05-01','jinE':'50'},{}]
// cutRecordList finds that text and reads it. The text is outside input: any text is read
// without fault, and a list that cannot be read yields no rows.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

enum class RecordListOutcome {
  NoList,      // the text holds no "[" or no "]"
  Unreadable,  // the first "]" comes before the first "[", the piece is not JSON, or it is empty
  Rows,
};

struct RecordList {
  RecordListOutcome outcome = RecordListOutcome::NoList;
  std::vector<nlohmann::json> rows;  // the list's elements in order, objects or not
};

// Takes the text from its first "[" to its first "]", turns every "'" into a double quote,
// deletes every ",{}" (and, when asked, turns line breaks into spaces), and reads the piece as a
// JSON list.
RecordList cutRecordList(const std::string& text, bool line_breaks_to_spaces);

// The text of a record's member as the replies are read; "" when the record is not an object or
// lacks the member.
std::string recordText(const nlohmann::json& record, const std::string& key);
