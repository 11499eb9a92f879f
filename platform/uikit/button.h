#pragma once
// A button: titles, images and title colours per state, and actions per control event.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/uikit/view.h"

namespace ui {

enum class ControlState { Normal, Highlighted, Selected, Disabled };
enum class ControlEvent { TouchUpInside, TouchDown, ValueChanged, EditingChanged };

class Control : public View {
 public:
  using View::View;
  using Action = std::function<void(Control&)>;
  bool enabled = true;
  void add_target(ControlEvent event, Action action);
  // What the platform does when the event happens; nothing when disabled.
  void send_actions(ControlEvent event);

 private:
  std::vector<std::pair<ControlEvent, Action>> actions_;
};

class Button : public Control {
 public:
  enum class Type { Custom, System };
  explicit Button(Type type = Type::Custom, Rect frame = {}) : Control(frame), type(type) {}
  std::string kind() const override { return "Button"; }
  Type type;
  double font_size = 15;
  // Where the content sits: its alignment in the button, then the title's and the image's
  // rectangles inset from it (the image left of the title when both are shown).
  TextAlignment content_alignment = TextAlignment::Center;
  EdgeInsets title_edge_insets;
  EdgeInsets image_edge_insets;

  void set_title(std::string title, ControlState state = ControlState::Normal) { titles_[state] = std::move(title); }
  // A state without its own title shows the normal one, as the platform does.
  std::string title(ControlState state = ControlState::Normal) const;
  void set_image(Image image, ControlState state = ControlState::Normal) { images_[state] = std::move(image); }
  Image image(ControlState state = ControlState::Normal) const;
  void set_background_image(Image image, ControlState state = ControlState::Normal) { backgrounds_[state] = std::move(image); }
  Image background_image(ControlState state = ControlState::Normal) const;
  void set_title_color(Color color, ControlState state = ControlState::Normal) { colors_[state] = color; }
  Color title_color(ControlState state = ControlState::Normal) const;

 private:
  template <class T>
  static T lookup(const std::map<ControlState, T>& table, ControlState state);
  std::map<ControlState, std::string> titles_;
  std::map<ControlState, Image> images_;
  std::map<ControlState, Image> backgrounds_;
  std::map<ControlState, Color> colors_;
};

}  // namespace ui
