#pragma once
// An on/off switch. A tap flips it and then sends value-changed, as the platform's does; setting
// `on` from code sends nothing.
#include <string>

#include "platform/uikit/button.h"

namespace ui {

class Switch : public Control {
 public:
  // The platform's switch is 51 by 31 points.
  explicit Switch(Rect frame = {0, 0, 51, 31});
  std::string kind() const override { return "Switch"; }
  bool on = false;
};

}  // namespace ui
