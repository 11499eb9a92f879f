#pragma once
// Tabs of screens; the tab bar is a view the app may cover with its own strip.
#include <memory>
#include <vector>

#include "platform/uikit/view_controller.h"

namespace ui {

class TabBarController : public ViewController {
 public:
  TabBarController();
  void view_did_load() override;
  // The selected tab comes and goes with the tab bar controller.
  void view_will_appear(bool animated) override;
  void view_will_disappear(bool animated) override;
  void set_view_controllers(std::vector<std::shared_ptr<ViewController>> controllers);
  const std::vector<std::shared_ptr<ViewController>>& view_controllers() const { return tabs_; }
  int selected_index() const { return selected_; }
  void set_selected_index(int index);
  ViewController* selected() const;
  View& tab_bar() { return *bar_; }
  // Places the selected tab's view above the tab bar, or over the whole screen while the bar is
  // hidden.
  void lay_out_selected();

 private:
  void select(int index, bool notify);
  std::vector<std::shared_ptr<ViewController>> tabs_;
  std::shared_ptr<View> bar_;
  int selected_ = -1;
};

}  // namespace ui
