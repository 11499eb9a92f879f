#include "platform/uikit/button.h"

namespace ui {

void Control::add_target(ControlEvent event, Action action) { actions_.emplace_back(event, std::move(action)); }

void Control::send_actions(ControlEvent event) {
  if (!enabled) return;
  // An action may add targets or release the screen that holds this control.
  auto keep = weak_from_this().lock();  // the action may drop the last owner
  // Iterates over a copy, since add_target may reallocate actions_; an action added meanwhile
  // first runs at the next event.
  const auto actions = actions_;
  for (const auto& [e, action] : actions)
    if (e == event && action) action(*this);
}

template <class T>
T Button::lookup(const std::map<ControlState, T>& table, ControlState state) {
  if (auto it = table.find(state); it != table.end()) return it->second;
  if (auto it = table.find(ControlState::Normal); it != table.end()) return it->second;
  // With neither the state nor Normal set, the result is an empty title or image, or a fully
  // transparent colour.
  return T{};
}

std::string Button::title(ControlState state) const { return lookup(titles_, state); }
Image Button::image(ControlState state) const { return lookup(images_, state); }
Image Button::background_image(ControlState state) const { return lookup(backgrounds_, state); }
// A state without a colour of its own shows the normal one, and that is the type's own until set.
Color Button::title_color(ControlState state) const {
  if (auto it = colors_.find(state); it != colors_.end()) return it->second;
  if (auto it = colors_.find(ControlState::Normal); it != colors_.end()) return it->second;
  return type == Type::System ? Color::rgb(0, 122, 255) : Color::white();
}

}  // namespace ui
