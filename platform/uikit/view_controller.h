#pragma once
// A screen: its root view (made on first use, then view_did_load), its navigation item, the
// appearance calls, and modal presentation over the key window.
#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/view.h"

namespace ui {

class NavigationController;
class TabBarController;
class ViewController;

// What the navigation bar shows while its screen is on top.
class NavigationItem {
 public:
  explicit NavigationItem(ViewController& owner) : owner_(owner) {}
  const std::string& title() const { return title_; }
  void set_title(std::string title);
  const std::shared_ptr<View>& title_view() const { return title_view_; }
  void set_title_view(std::shared_ptr<View> view);
  const std::shared_ptr<View>& left_view() const { return left_; }
  void set_left_view(std::shared_ptr<View> view);
  const std::shared_ptr<View>& right_view() const { return right_; }
  void set_right_view(std::shared_ptr<View> view);

 private:
  void changed();
  ViewController& owner_;
  std::string title_;
  std::shared_ptr<View> title_view_, left_, right_;
};

enum class ModalTransition { CoverVertical, FlipHorizontal, CrossDissolve };

// What a tab bar shows for the screen at its tab.
struct TabBarItem {
  std::string title;
  Image image;
  int tag = 0;
};

class ViewController : public std::enable_shared_from_this<ViewController> {
 public:
  ViewController();
  virtual ~ViewController() = default;
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  // Loads the view on first use.
  View& view();
  std::shared_ptr<View> view_ptr();
  bool is_view_loaded() const { return view_ != nullptr; }

  virtual void load_view();  // default: a plain view as large as the screen
  virtual void view_did_load() {}
  virtual void view_will_appear(bool /*animated*/) {}
  virtual void view_did_appear(bool /*animated*/) {}
  virtual void view_will_disappear(bool /*animated*/) {}
  virtual void view_did_disappear(bool /*animated*/) {}
  // A touch on the screen's background that no control took.
  virtual void touches_ended() {}

  std::string title;
  NavigationItem& navigation_item() { return item_; }
  TabBarItem tab_bar_item;
  bool hides_bottom_bar_when_pushed = false;
  ModalTransition modal_transition = ModalTransition::CoverVertical;

  NavigationController* navigation_controller() const;
  TabBarController* tab_bar_controller() const;
  ViewController* parent() const { return parent_; }

  // Presents over the key window; the completion runs once it is up. The presenting screen
  // (through the containers it sits in) is told it disappears, and appears again on dismissal.
  void present(std::shared_ptr<ViewController> controller, bool animated, std::function<void()> completion = {});
  // Dismisses what this screen presented, or this screen when it was presented.
  void dismiss(bool animated, std::function<void()> completion = {});
  ViewController* presented() const { return presented_.get(); }
  ViewController* presenting() const { return presenting_; }

  // Containers call these as a child comes and goes.
  void set_parent(ViewController* parent) { parent_ = parent; }
  void appear(bool animated);
  void disappear(bool animated);
  virtual void navigation_item_changed() {}

 private:
  ViewController& outermost_container();
  // Removes what this screen presented, and what that one presented, without telling this one.
  std::shared_ptr<ViewController> take_down_presented(bool animated);

  std::shared_ptr<View> view_;
  NavigationItem item_;
  ViewController* parent_ = nullptr;
  ViewController* presenting_ = nullptr;
  std::shared_ptr<ViewController> presented_;
};

}  // namespace ui
