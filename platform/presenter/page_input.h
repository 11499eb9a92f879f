#pragma once
// What the page sends when a person touches or types: one JSON object per input, such as
// {"op": "touch", "id": 12} or {"op": "insert", "id": 7, "text": "李"}, read strictly (anything
// else is refused whole) and then handed to the screen model by view id on the main thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/application.h"
#include "platform/uikit/message_compose.h"

namespace platform::presenter {

struct PageInput {
  enum class Op {
    Touch,
    PressBegin,
    PressEnd,
    Insert,
    DeleteBackward,
    Return,
    SwipeDelete,
    ScrollEnd,
    PickDate,
    AlertButton,
    SheetButton,
    ComposeFinish,
    ApplicationState,
  };
  Op op = Op::Touch;
  uint64_t id = 0;     // the view, alert or sheet; none for the application's state
  std::string text;    // Insert: the characters, or one commit of an input method
  int index = 0;       // AlertButton, SheetButton
  double offset = 0;   // ScrollEnd: the content offset the scroll came to rest at
  int64_t date = 0;    // PickDate: wall-clock seconds
  ui::MessageComposeResult result = ui::MessageComposeResult::Cancelled;
  ApplicationState state = ApplicationState::Active;
};

// The input the body describes, or none when it is not exactly one well-formed input.
std::optional<PageInput> parse_page_input(std::string_view body);

// Hands the input to the screen model; false when it reached nothing. Main thread only.
bool apply_page_input(const PageInput& input);

}  // namespace platform::presenter
