/*
 * Keeps one tab's view at a time inside the controller's own view, beneath the bar, and passes
 * appearance calls on to that tab. Switching goes through select(), which takes the old view out,
 * records the new index, then adds, places and announces the new view. An index of -1 means no
 * tab; selected() turns any index outside the list into null.
 */
#include "platform/uikit/tab_bar_controller.h"

#include "platform/uikit/navigation_controller.h"

namespace ui {

TabBarController::TabBarController() : bar_(make<View>(Rect{0, 519, 320, 49})) {}

void TabBarController::view_did_load() {
  view().add_subview(bar_);
  // Tabs set before the view loaded are still unselected here. The first is picked without
  // appear(), which view_will_appear() sends later.
  if (selected_ < 0 && !tabs_.empty()) select(0, false);
}

void TabBarController::view_will_appear(bool animated) {
  if (ViewController* shown = selected()) shown->appear(animated);
}

void TabBarController::view_will_disappear(bool animated) {
  if (ViewController* shown = selected()) shown->disappear(animated);
}

void TabBarController::set_view_controllers(std::vector<std::shared_ptr<ViewController>> controllers) {
  for (auto& tab : tabs_) {
    if (tab->is_view_loaded()) tab->view().remove_from_superview();
    tab->set_parent(nullptr);
  }
  tabs_ = std::move(controllers);
  for (auto& tab : tabs_) tab->set_parent(this);
  // With the old index kept, select(0) could return early or treat a view of the new list as the
  // old one.
  selected_ = -1;
  // Before the controller is on a window its first tab is told nothing: it appears with it.
  if (is_view_loaded() && !tabs_.empty()) select(0, view().superview() != nullptr);
}

ViewController* TabBarController::selected() const {
  if (selected_ < 0 || selected_ >= static_cast<int>(tabs_.size())) return nullptr;
  return tabs_[static_cast<size_t>(selected_)].get();
}

void TabBarController::set_selected_index(int index) { select(index, true); }

void TabBarController::select(int index, bool notify) {
  if (index < 0 || index >= static_cast<int>(tabs_.size()) || index == selected_) return;
  if (ViewController* old = selected()) {
    if (notify) old->disappear(false);
    old->view().remove_from_superview();
  }
  selected_ = index;
  ViewController* shown = selected();
  view().add_subview(shown->view_ptr());
  // The view just added lies on top, so the bar has to be raised over it again.
  view().bring_subview_to_front(bar_);
  lay_out_selected();
  if (notify) shown->appear(false);
}

void TabBarController::lay_out_selected() {
  ViewController* shown = selected();
  if (!shown || !shown->is_view_loaded() || !is_view_loaded()) return;
  // With the bar at its initial y of 519, a 320-wide view gives the tab 320 by 519.
  const Rect frame{0, 0, view().frame.width, bar_->hidden ? view().frame.height : bar_->frame.y};
  if (shown->view().frame.height == frame.height && shown->view().frame.width == frame.width) return;
  shown->view().frame = frame;
  if (auto* nav = dynamic_cast<NavigationController*>(shown)) nav->lay_out_top();
}

}  // namespace ui
