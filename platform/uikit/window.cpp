/*
 * Swaps the root screen of the window and owns the single key window, made on first use.
 */
#include "platform/uikit/window.h"

#include "platform/uikit/alert_view.h"

namespace ui {
namespace {

std::shared_ptr<Window>& window_slot() {
  static std::shared_ptr<Window> window = make<Window>();
  return window;
}

}  // namespace

void Window::set_root_view_controller(std::shared_ptr<ViewController> controller) {
  if (root_) {
    root_->disappear(false);
    // The check matters because view() would load a view just to remove it.
    if (root_->is_view_loaded()) root_->view().remove_from_superview();
  }
  root_ = std::move(controller);
  if (!root_) return;
  // Attached first, so the appearance hooks find the view in the window.
  add_subview(root_->view_ptr());
  root_->appear(false);
}

Window& key_window() { return *window_slot(); }

void reset_screen_for_testing() {
  window_slot() = make<Window>();
  AlertView::dismiss_all_for_testing();
  ActionSheet::dismiss_all_for_testing();
}

}  // namespace ui
