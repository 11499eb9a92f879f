#include "app/account/moreMenu.h"

#include "platform/uikit/navigation_controller.h"

namespace moreMenu {

void pushScreen(ui::ViewController& menu, const std::shared_ptr<ui::ViewController>& screen) {
  ui::NavigationController* nav = menu.navigation_controller();
  if (!nav) return;
  nav->push(screen, true);
  screen->view().background = ui::Color::white();
}

std::shared_ptr<ui::Button> logoutButton(const std::string& title, ui::Rect frame) {
  auto button = ui::make<ui::Button>(ui::Button::Type::Custom, frame);
  button->set_title(title);
  button->font_size = 15;
  button->background = ui::Color::rgb(202, 25, 25, 0.9);
  return button;
}

}  // namespace moreMenu
