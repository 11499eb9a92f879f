#pragma once
// What the menus of the "更多" tabs share: how a row opens its screen (the recharge lists' and the
// date-range screen's too), and the red logout button that fills the menu's last row.
#include <memory>
#include <string>

#include "platform/uikit/button.h"
#include "platform/uikit/view_controller.h"

namespace moreMenu {

// Pushes the row's screen onto the menu's navigation stack, animated, on a white background;
// nothing when the menu is in no stack.
void pushScreen(ui::ViewController& menu, const std::shared_ptr<ui::ViewController>& screen);
// The logout button: the title in a 15-point font on RGBA(202,25,25,0.9).
std::shared_ptr<ui::Button> logoutButton(const std::string& title, ui::Rect frame);

}  // namespace moreMenu
