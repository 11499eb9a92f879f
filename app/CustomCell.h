#pragma once
// The row of a recent call: the number, the way of the call with the name, the time, and the
// duration of a direct call.
#include <memory>

#include "platform/uikit/button.h"
#include "platform/uikit/table_view.h"

class CustomCell : public ui::TableViewCell {
 public:
  static constexpr const char* kIdentifier = "CustomCellIdentifier";
  CustomCell();

  std::shared_ptr<ui::Label> nameLabel;  // the number
  std::shared_ptr<ui::Label> decLabel;   // the way and the name
  std::shared_ptr<ui::Label> timeLabel;
  std::shared_ptr<ui::Label> miaoLabel;  // the duration
  std::shared_ptr<ui::Button> butStart;  // its tap does nothing
};
