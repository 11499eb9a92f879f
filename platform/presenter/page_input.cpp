/*
 * Reads one JSON body from the page into a PageInput and later plays it into the screen model. The
 * kOps table ties an operation's name to its enumerator and to the kind of argument it needs, so
 * parse_page_input looks up the operation, checks the id, and lets read_argument check and store
 * the one further value. A failed step drops the whole input. apply_page_input is separate because
 * parsing touches no screen state and can run on a server thread, while applying belongs on the
 * main thread.
 */
#include "platform/presenter/page_input.h"

#include <array>
#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/uikit/input_by_id.h"

namespace platform::presenter {
namespace {

using nlohmann::json;
using Op = PageInput::Op;

constexpr size_t kMaxBody = 16 * 1024;
// Counted in bytes of UTF-8, not characters: "李" takes three of the 4096.
constexpr size_t kMaxText = 4 * 1024;
constexpr double kMaxOffset = 1e7;
constexpr int64_t kMaxDate = 100'000'000'000;  // wall seconds, some thousand years either way

// What each operation needs besides its name.
enum class Needs { Id, IdAndText, IdAndIndex, IdAndOffset, IdAndDate, IdAndResult, State };

struct OpInfo {
  const char* name;
  Op op;
  Needs needs;
};

// The names are the page's side of the protocol and are matched exactly, case included. An
// operation without a row here is refused by find_op, even if apply_page_input handles it.
constexpr std::array kOps = {
    OpInfo{"touch", Op::Touch, Needs::Id},
    OpInfo{"press_begin", Op::PressBegin, Needs::Id},
    OpInfo{"press_end", Op::PressEnd, Needs::Id},
    OpInfo{"insert", Op::Insert, Needs::IdAndText},
    OpInfo{"delete_backward", Op::DeleteBackward, Needs::Id},
    OpInfo{"return", Op::Return, Needs::Id},
    OpInfo{"swipe_delete", Op::SwipeDelete, Needs::Id},
    OpInfo{"scroll_end", Op::ScrollEnd, Needs::IdAndOffset},
    OpInfo{"pick_date", Op::PickDate, Needs::IdAndDate},
    OpInfo{"alert_button", Op::AlertButton, Needs::IdAndIndex},
    OpInfo{"sheet_button", Op::SheetButton, Needs::IdAndIndex},
    OpInfo{"compose_finish", Op::ComposeFinish, Needs::IdAndResult},
    OpInfo{"application_state", Op::ApplicationState, Needs::State},
};

// The object's member, or null when it has none.
const json& member(const json& object, const char* key) {
  // Static, so the returned reference outlives the call. Being null, it fails the type checks of
  // the callers, which makes a missing member and one of the wrong type end the same way.
  static const json none;
  auto it = object.find(key);
  return it == object.end() ? none : *it;
}

const OpInfo* find_op(const json& name) {
  if (!name.is_string()) return nullptr;
  for (const auto& info : kOps)
    if (name.get_ref<const std::string&>() == info.name) return &info;
  return nullptr;
}

template <class Enum, size_t N>
std::optional<Enum> find_word(const json& word, const std::array<std::pair<const char*, Enum>, N>& words) {
  if (!word.is_string()) return std::nullopt;
  for (const auto& [name, value] : words)
    if (word.get_ref<const std::string&>() == name) return value;
  return std::nullopt;
}

constexpr std::array<std::pair<const char*, ui::MessageComposeResult>, 3> kResults = {{
    {"cancelled", ui::MessageComposeResult::Cancelled},
    {"sent", ui::MessageComposeResult::Sent},
    {"failed", ui::MessageComposeResult::Failed},
}};

constexpr std::array<std::pair<const char*, ApplicationState>, 3> kStates = {{
    {"active", ApplicationState::Active},
    {"inactive", ApplicationState::Inactive},
    {"background", ApplicationState::Background},
}};

// Fills the member the operation needs from `value`; false when it is missing or out of range.
bool read_argument(Needs needs, const json& body, PageInput& input) {
  switch (needs) {
    case Needs::Id:
      return true;
    case Needs::IdAndText: {
      const json& text = member(body, "text");
      // The type test has to come first, since get_ref throws on a value that is not a string.
      if (!text.is_string() || text.get_ref<const std::string&>().empty() ||
          text.get_ref<const std::string&>().size() > kMaxText)
        return false;
      input.text = text.get<std::string>();
      return true;
    }
    case Needs::IdAndIndex: {
      const json& index = member(body, "index");
      // The range is checked at 64 bits before the value is narrowed to int: 1000 passes, 1001 and
      // -1 do not, and 2.0 is refused because it parses as a floating-point number.
      if (!index.is_number_integer() || index.get<int64_t>() < 0 || index.get<int64_t>() > 1000) return false;
      input.index = index.get<int>();
      return true;
    }
    case Needs::IdAndOffset: {
      const json& offset = member(body, "offset");
      // Whole and fractional numbers both pass, as do negative ones down to -1e7. The finite test
      // stands on its own because a comparison with NaN is false and would let it through.
      if (!offset.is_number() || !std::isfinite(offset.get<double>()) || std::fabs(offset.get<double>()) > kMaxOffset)
        return false;
      input.offset = offset.get<double>();
      return true;
    }
    case Needs::IdAndDate: {
      const json& date = member(body, "date");
      if (!date.is_number_integer() || date.get<int64_t>() < -kMaxDate || date.get<int64_t>() > kMaxDate) return false;
      input.date = date.get<int64_t>();
      return true;
    }
    case Needs::IdAndResult: {
      auto result = find_word(member(body, "result"), kResults);
      // On an unknown word the input keeps its default, Cancelled, but the false below makes
      // parse_page_input discard it, so the default is not mistaken for an answer.
      if (result) input.result = *result;
      return result.has_value();
    }
    case Needs::State: {
      auto state = find_word(member(body, "state"), kStates);
      if (state) input.state = *state;
      return state.has_value();
    }
  }
  return false;
}

}  // namespace

std::optional<PageInput> parse_page_input(std::string_view body) {
  if (body.size() > kMaxBody) return std::nullopt;
  // With exceptions off, malformed text gives a discarded value, which is not an object, so it
  // leaves by the same return as a well-formed array or number.
  const json parsed = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) return std::nullopt;
  const OpInfo* info = find_op(member(parsed, "op"));
  if (!info) return std::nullopt;
  PageInput input;
  input.op = info->op;
  if (info->needs != Needs::State) {
    const json& id = member(parsed, "id");
    // The parser stores whole numbers without a minus sign as unsigned, so 12 passes while -3,
    // 12.0 and "12" are refused. Zero is refused too, as it stands for no id in PageInput.
    if (!id.is_number_unsigned() || id.get<uint64_t>() == 0) return std::nullopt;
    input.id = id.get<uint64_t>();
  }
  if (!read_argument(info->needs, parsed, input)) return std::nullopt;
  return input;
}

bool apply_page_input(const PageInput& input) {
  namespace by_id = ui::by_id;
  // The switch has no default, so a compiler can warn when a new Op lacks a case. Setting the
  // application's state needs no target and therefore reports true.
  switch (input.op) {
    case Op::Touch: return by_id::touch(input.id);
    case Op::PressBegin: return by_id::begin_press(input.id);
    case Op::PressEnd: return by_id::end_press(input.id);
    case Op::Insert: return by_id::insert_text(input.id, input.text);
    case Op::DeleteBackward: return by_id::delete_backward(input.id);
    case Op::Return: return by_id::press_return(input.id);
    case Op::SwipeDelete: return by_id::swipe_delete(input.id);
    case Op::ScrollEnd: return by_id::end_scroll(input.id, input.offset);
    case Op::PickDate: return by_id::pick_date(input.id, input.date);
    case Op::AlertButton: return by_id::tap_alert_button(input.id, input.index);
    case Op::SheetButton: return by_id::tap_sheet_button(input.id, input.index);
    case Op::ComposeFinish: return by_id::finish_message_compose(input.id, input.result);
    case Op::ApplicationState:
      Application::shared().set_state(input.state);
      return true;
  }
  return false;
}

}  // namespace platform::presenter
