/*
 * Runs a screen's life: its view is made on first use, appearance calls go out in fixed pairs, and
 * it can hold one other screen over the key window. Presenting and dismissing tell the outermost
 * container, not the presenting screen itself, that it disappears or appears. presented_ owns the
 * upper screen, while presenting_ and parent_ are plain back pointers.
 */
#include "platform/uikit/view_controller.h"

#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/tab_bar_controller.h"
#include "platform/uikit/window.h"

namespace ui {

void NavigationItem::set_title(std::string title) {
  title_ = std::move(title);
  changed();
}
void NavigationItem::set_title_view(std::shared_ptr<View> view) {
  title_view_ = std::move(view);
  changed();
}
void NavigationItem::set_left_view(std::shared_ptr<View> view) {
  left_ = std::move(view);
  changed();
}
void NavigationItem::set_right_view(std::shared_ptr<View> view) {
  right_ = std::move(view);
  changed();
}
void NavigationItem::changed() {
  // With no navigation controller above the owner, the new value is just stored.
  if (NavigationController* nav = owner_.navigation_controller()) nav->refresh_bar();
}

ViewController::ViewController() : item_(*this) {}

View& ViewController::view() { return *view_ptr(); }

std::shared_ptr<View> ViewController::view_ptr() {
  if (!view_) {
    load_view();
    if (!view_) view_ = make<View>(main_screen_bounds());
    view_->controller = this;
    // Runs only once view_ is set, because an override may call view(), which would otherwise load
    // a second time.
    view_did_load();
  }
  return view_;
}

void ViewController::load_view() { view_ = make<View>(main_screen_bounds()); }

NavigationController* ViewController::navigation_controller() const {
  // The search starts at the parent, so a navigation controller does not find itself.
  for (ViewController* p = parent_; p; p = p->parent_)
    if (auto* nav = dynamic_cast<NavigationController*>(p)) return nav;
  return nullptr;
}

TabBarController* ViewController::tab_bar_controller() const {
  for (ViewController* p = parent_; p; p = p->parent_)
    if (auto* tabs = dynamic_cast<TabBarController*>(p)) return tabs;
  return nullptr;
}

void ViewController::appear(bool animated) {
  // Forces the load, so that view_did_load has run before view_will_appear.
  view();
  view_will_appear(animated);
  view_did_appear(animated);
}

void ViewController::disappear(bool animated) {
  view_will_disappear(animated);
  view_did_disappear(animated);
}

ViewController& ViewController::outermost_container() {
  ViewController* top = this;
  while (top->parent_) top = top->parent_;
  return *top;
}

// The presenting screen goes out of sight and comes back: its containers pass the calls on to
// the child they show, so a tab's screen refreshes when a modal screen over it closes.
void ViewController::present(std::shared_ptr<ViewController> controller, bool animated, std::function<void()> completion) {
  // While one screen is up, a second is ignored and its completion does not run.
  if (!controller || presented_) return;
  presented_ = std::move(controller);
  presented_->presenting_ = this;
  key_window().add_subview(presented_->view_ptr());
  outermost_container().disappear(animated);
  presented_->appear(animated);
  if (completion) completion();
}

void ViewController::dismiss(bool animated, std::function<void()> completion) {
  if (!presented_) {
    if (presenting_) presenting_->dismiss(animated, std::move(completion));
    return;
  }
  // Kept until the end: the leaving screen may be the one calling.
  std::shared_ptr<ViewController> leaving = take_down_presented(animated);
  outermost_container().appear(animated);
  if (completion) completion();
}

std::shared_ptr<ViewController> ViewController::take_down_presented(bool animated) {
  std::shared_ptr<ViewController> leaving = std::move(presented_);
  // If this screen presented B and B presented C, C goes first, without animation, and B is not
  // told that it appears again.
  if (leaving->presented_) leaving->take_down_presented(false);
  leaving->disappear(animated);
  leaving->view().remove_from_superview();
  leaving->presenting_ = nullptr;
  return leaving;
}

}  // namespace ui
