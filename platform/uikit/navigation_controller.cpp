#include "platform/uikit/navigation_controller.h"

#include "platform/uikit/tab_bar_controller.h"

namespace ui {
namespace {

constexpr double kBarItemMargin = 5;

}  // namespace

NavigationController::NavigationController(std::shared_ptr<ViewController> root) : bar_(make<NavigationBar>()) {
  if (root) {
    root->set_parent(this);
    stack_.push_back(std::move(root));
  }
}

void NavigationController::view_did_load() {
  view().add_subview(bar_);
  // No notice is sent here: view_will_appear() passes the appearance on to the top screen, so a
  // notice now would repeat it.
  show_top(false, false);
}

void NavigationController::view_will_appear(bool animated) {
  if (ViewController* shown = top()) shown->appear(animated);
}

void NavigationController::view_will_disappear(bool animated) {
  if (ViewController* shown = top()) shown->disappear(animated);
}

void NavigationController::push(std::shared_ptr<ViewController> controller, bool animated) {
  if (!controller) return;
  ViewController* previous = top();
  controller->set_parent(this);
  stack_.push_back(std::move(controller));
  if (is_view_loaded()) {
    stack_.back()->view();
    if (previous) {
      previous->disappear(animated);
      previous->view().remove_from_superview();
    }
    show_top(animated, true);
  }
}

std::shared_ptr<ViewController> NavigationController::pop(bool animated) {
  if (stack_.size() < 2) return nullptr;
  // This reference keeps the screen alive after the stack lets go of it, through its disappearance
  // and up to the return.
  auto leaving = stack_.back();
  stack_.pop_back();
  if (is_view_loaded()) {
    leaving->disappear(animated);
    leaving->view().remove_from_superview();
    show_top(animated, true);
  }
  leaving->set_parent(nullptr);
  return leaving;
}

void NavigationController::pop_to_root(bool animated) {
  if (stack_.size() < 2) return;
  auto leaving = stack_.back();
  stack_.resize(1);
  if (is_view_loaded()) {
    leaving->disappear(animated);
    leaving->view().remove_from_superview();
    show_top(animated, true);
  }
}

void NavigationController::show_top(bool animated, bool notify) {
  ViewController* shown = top();
  if (!shown) return;
  view().add_subview(shown->view_ptr());
  view().bring_subview_to_front(bar_);
  lay_out_top();
  if (TabBarController* tabs = tab_bar_controller()) {
    tabs->tab_bar().hidden = shown->hides_bottom_bar_when_pushed;
    tabs->lay_out_selected();
  }
  refresh_bar();
  if (notify) shown->appear(animated);
}

void NavigationController::set_navigation_bar_hidden(bool hidden, bool) {
  bar_->hidden = hidden;
  lay_out_top();
}

void NavigationController::lay_out_top() {
  ViewController* shown = top();
  if (!shown || !shown->is_view_loaded() || !is_view_loaded()) return;
  // An opaque bar shows the screen below itself; a translucent or hidden one lets it run under.
  const double top_edge = bar_->hidden || bar_->translucent ? 0 : bar_->frame.y + bar_->frame.height;
  shown->view().frame = {0, top_edge, view().frame.width, view().frame.height - top_edge};
}

void NavigationController::refresh_bar() {
  while (!bar_->subviews().empty()) bar_->subviews().back()->remove_from_superview();
  ViewController* shown = top();
  if (!shown) return;
  NavigationItem& item = shown->navigation_item();
  const Rect bar = bar_->frame;
  auto place = [&](const std::shared_ptr<View>& v, double x) {
    v->frame.x = x;
    v->frame.y = (bar.height - v->frame.height) / 2;
    bar_->add_subview(v);
  };
  // The title in the middle, the buttons at the ends, as the platform lays its bar out.
  if (const auto& title = item.title_view()) place(title, (bar.width - title->frame.width) / 2);
  if (const auto& left = item.left_view()) place(left, kBarItemMargin);
  if (const auto& right = item.right_view()) place(right, bar.width - kBarItemMargin - right->frame.width);
}

}  // namespace ui
