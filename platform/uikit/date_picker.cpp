/*
 * Keeps a picker's date inside its optional limits; the maximum is applied last, so it wins if the
 * limits cross.
 */
#include "platform/uikit/date_picker.h"

#include <algorithm>

namespace ui {

void DatePicker::set_date(int64_t wall_seconds) {
  if (minimum_date) wall_seconds = std::max(wall_seconds, *minimum_date);
  if (maximum_date) wall_seconds = std::min(wall_seconds, *maximum_date);
  date_ = wall_seconds;
}

void DatePicker::pick(int64_t wall_seconds) {
  set_date(wall_seconds);
  send_actions(ControlEvent::ValueChanged);
}

}  // namespace ui
