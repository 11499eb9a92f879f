#pragma once
// A date picker: its date as wall-clock seconds, limited to an optional range.
#include <cstdint>
#include <optional>

#include "platform/uikit/button.h"

namespace ui {

class DatePicker : public Control {
 public:
  enum class Mode { Time, Date, DateAndTime };
  using Control::Control;
  std::string kind() const override { return "DatePicker"; }
  Mode mode = Mode::DateAndTime;
  std::optional<int64_t> minimum_date;
  std::optional<int64_t> maximum_date;

  int64_t date() const { return date_; }
  void set_date(int64_t wall_seconds);  // by the app: no event
  // The user turns the wheels to a date: kept in range, then ValueChanged.
  void pick(int64_t wall_seconds);

 private:
  int64_t date_ = 0;
};

}  // namespace ui
