#pragma once
// A stack of screens under a navigation bar that shows the top screen's item.
#include <memory>
#include <vector>

#include "platform/uikit/view_controller.h"

namespace ui {

class NavigationBar : public View {
 public:
  NavigationBar() : View(Rect{0, 20, 320, 44}) {}
  std::string kind() const override { return "NavigationBar"; }
  bool translucent = true;
  Color bar_tint_color;
  Color tint_color;
  Image background_image;
};

class NavigationController : public ViewController {
 public:
  explicit NavigationController(std::shared_ptr<ViewController> root);
  void view_did_load() override;
  // The stack's top screen comes and goes with the stack.
  void view_will_appear(bool animated) override;
  void view_will_disappear(bool animated) override;

  void push(std::shared_ptr<ViewController> controller, bool animated);
  std::shared_ptr<ViewController> pop(bool animated);
  void pop_to_root(bool animated);
  const std::vector<std::shared_ptr<ViewController>>& view_controllers() const { return stack_; }
  ViewController* top() const { return stack_.empty() ? nullptr : stack_.back().get(); }

  NavigationBar& navigation_bar() { return *bar_; }
  void set_navigation_bar_hidden(bool hidden, bool animated);
  // Shows the top screen's navigation item again, its views placed along the bar.
  void refresh_bar();
  // Places the top screen's view as the platform does: below an opaque bar; under a translucent
  // or hidden one, as large as the stack's own view.
  void lay_out_top();

 private:
  // Puts the top screen under the bar; tells it that it appears when `notify`.
  void show_top(bool animated, bool notify);
  std::vector<std::shared_ptr<ViewController>> stack_;
  std::shared_ptr<NavigationBar> bar_;
};

}  // namespace ui
