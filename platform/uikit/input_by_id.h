#pragma once
// A person's input addressed by the ids that a screen snapshot gives (screen_snapshot.h), as a
// page for people hands it over. Each does what the same touch or key does on the phone, and
// answers false, doing nothing, when the target is gone or the input cannot reach it. Main
// thread only.
#include <cstdint>
#include <string>

#include "platform/uikit/message_compose.h"

namespace ui {

class View;

namespace by_id {

// The view with the id on the key window, or none.
View* find_view(uint64_t id);

// A touch that lands on the view: the control it lies in is tapped, else the row of the cell it
// lies in is selected, else the screen it lies on has its background touched.
bool touch(uint64_t id);
// A finger held on the view for as long as the person likes (a long press), then lifted.
bool begin_press(uint64_t id);
bool end_press(uint64_t id);

// Keys typed, or one commit of an input method, at the end of the focused field or text view,
// as one change through its filter. A view whose input view replaces the keyboard takes no
// typing.
bool insert_text(uint64_t id, const std::string& text);
bool delete_backward(uint64_t id);
bool press_return(uint64_t id);

// The row of the cell is swiped and its delete button tapped.
bool swipe_delete(uint64_t cell_id);
// The person's scroll of the table came to rest at the content offset.
bool end_scroll(uint64_t table_id, double offset_y);
bool pick_date(uint64_t picker_id, int64_t wall_seconds);

// Buttons of the alert or sheet on top, by index in its button titles.
bool tap_alert_button(uint64_t alert_id, int index);
bool tap_sheet_button(uint64_t sheet_id, int index);
// The person sends or cancels in the message composer whose screen's view this is.
bool finish_message_compose(uint64_t view_id, MessageComposeResult result);

}  // namespace by_id
}  // namespace ui
