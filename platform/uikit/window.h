#pragma once
// The application's key window: the root screen's view, then presented screens and covers on
// top, in the order they came.
#include <memory>

#include "platform/uikit/view_controller.h"

namespace ui {

class Window : public View {
 public:
  Window() : View(main_screen_bounds()) {}
  std::string kind() const override { return "Window"; }
  void set_root_view_controller(std::shared_ptr<ViewController> controller);
  ViewController* root_view_controller() const { return root_.get(); }

 private:
  std::shared_ptr<ViewController> root_;
};

Window& key_window();
// Tests: a fresh key window, no alerts or sheets.
void reset_screen_for_testing();

}  // namespace ui
