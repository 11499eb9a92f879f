/*
 * Flips the state inside the switch's own touch-up action, before value-changed goes out, so its
 * handlers read the new value.
 */
#include "platform/uikit/switch.h"

namespace ui {

Switch::Switch(Rect frame) : Control(frame) {
  add_target(ControlEvent::TouchUpInside, [](Control& control) {
    auto& flipped = static_cast<Switch&>(control);
    flipped.on = !flipped.on;
    flipped.send_actions(ControlEvent::ValueChanged);
  });
}

}  // namespace ui
