#include "app/screenLook.h"

#include <cstdlib>

#include "platform/foundation/bundle.h"

namespace screenLook {

bool tallScreen() {
  const ui::Rect pixels = ui::main_screen_pixels();
  return pixels.width == 640 && pixels.height == 1136;
}

bool iOS7OrLater() { return std::atof(platform::device_current().system_version.c_str()) >= 7.0; }

std::shared_ptr<ui::ImageView> addBackground(ui::View& view) {
  auto background = ui::make<ui::ImageView>(ui::main_screen_bounds());
  background->image = ui::Image::named(tallScreen() ? "bj1136" : "bj960");
  view.add_subview(background);
  view.send_subview_to_back(background);
  return background;
}

std::shared_ptr<ui::Button> addBackButton(ui::View& view) {
  auto button = ui::make<ui::Button>(ui::Button::Type::Custom, ui::Rect{10, 20, 24, 24});
  button->set_background_image(ui::Image::named("btn_back_bg"));
  view.add_subview(button);
  return button;
}

void styleButton(ui::Button& button, const std::string& normal, ui::Color highlightedTitle) {
  button.set_background_image(ui::Image::named(normal));
  button.set_background_image(ui::Image::named("butbg4"), ui::ControlState::Highlighted);
  button.set_title_color(highlightedTitle, ui::ControlState::Highlighted);
}

}  // namespace screenLook
