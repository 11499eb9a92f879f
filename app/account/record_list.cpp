#include "app/account/record_list.h"

#include "app/serverRequest.h"

namespace {

// Every occurrence, left to right, without looking again at what was put in.
std::string replaced_all(const std::string& text, const std::string& from, const std::string& to) {
  std::string out;
  size_t start = 0;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
    out.append(text, start, at - start).append(to);
    start = at + from.size();
  }
  return out.append(text, start);
}

}  // namespace

RecordList cutRecordList(const std::string& text, bool line_breaks_to_spaces) {
  const size_t open = text.find('[');
  const size_t close = text.find(']');
  if (open == std::string::npos || close == std::string::npos) return {};
  // A "]" before the "[" leaves no list between them.
  if (close < open) return {RecordListOutcome::Unreadable, {}};
  std::string piece = text.substr(open, close - open + 1);
  piece = replaced_all(piece, "'", "\"");
  piece = replaced_all(piece, ",{}", "");
  if (line_breaks_to_spaces) piece = replaced_all(piece, "\n", " ");
  nlohmann::json wrapped = nlohmann::json::parse("{\"mwy\":" + piece + "}", nullptr, false);
  nlohmann::json* list = wrapped.is_object() && wrapped.contains("mwy") ? &wrapped["mwy"] : nullptr;
  if (!list || !list->is_array() || list->empty()) return {RecordListOutcome::Unreadable, {}};
  // Moved, not copied: a copy of a deeply nested element would recurse as deep as it goes.
  return {RecordListOutcome::Rows, std::move(list->get_ref<nlohmann::json::array_t&>())};
}

std::string recordText(const nlohmann::json& record, const std::string& key) {
  if (!record.is_object()) return {};
  auto it = record.find(key);
  return it == record.end() ? std::string() : json_text(*it);
}
