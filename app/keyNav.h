#pragma once
// The base screen of the screens inside the tab bar's navigation stacks: the blue navigation
// bar, the back button of a pushed screen, the title label, and a touch on the background that
// hides the keyboard. Subclasses that override view_did_load call keyNav::view_did_load first.
#include <memory>
#include <string>

#include "platform/uikit/button.h"
#include "platform/uikit/view_controller.h"

class keyNav : public ui::ViewController {
 public:
  static ui::Color navigationBarColor() { return ui::Color::rgb(47, 116, 209); }

  void view_did_load() override;
  void touches_ended() override;

  // Pops to the root when the button's tag is not 0, else one screen; both animated.
  virtual void leftBtnTapped(ui::Button& button);
  void setNavTitle(const std::string& title);
  // Gives up the keyboard focus in the view and, recursively, its subviews. The screens outside
  // the navigation stacks (login, registration, password retrieval) use it too.
  static void view_floor(ui::View& view, int depth);
  static ui::Image createImageWithColor(ui::Color color);

  std::shared_ptr<ui::Button> leftButton;
};
