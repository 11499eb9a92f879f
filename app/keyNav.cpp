#include "app/keyNav.h"

#include "app/screenLook.h"
#include "platform/uikit/navigation_controller.h"

void keyNav::view_did_load() {
  ui::NavigationController* nav = navigation_controller();
  if (nav) {
    ui::NavigationBar& bar = nav->navigation_bar();
    bar.translucent = false;
    if (screenLook::iOS7OrLater()) {
      bar.bar_tint_color = navigationBarColor();
    } else {
      bar.clips_to_bounds = true;
      bar.tint_color = navigationBarColor();
    }
  }
  if (nav && nav->view_controllers().size() >= 2) {
    leftButton = ui::make<ui::Button>(ui::Button::Type::Custom, ui::Rect{0, 0, 27, 23});
    leftButton->set_background_image(ui::Image::named("btn_back_bg"));
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    leftButton->add_target(ui::ControlEvent::TouchUpInside, [weak](ui::Control& control) {
      if (auto self = std::dynamic_pointer_cast<keyNav>(weak.lock()))
        self->leftBtnTapped(static_cast<ui::Button&>(control));
    });
    navigation_item().set_left_view(leftButton);
  } else {
    leftButton.reset();
  }
}

void keyNav::leftBtnTapped(ui::Button& button) {
  ui::NavigationController* nav = navigation_controller();
  if (!nav) return;
  // Tag 0 goes back one screen, any other tag to the first.
  if (button.tag != 0)
    nav->pop_to_root(true);
  else
    nav->pop(true);
}

void keyNav::setNavTitle(const std::string& title) {
  auto label = std::dynamic_pointer_cast<ui::Label>(navigation_item().title_view());
  if (!label) {
    label = ui::make<ui::Label>();
    label->background = ui::Color::clear();
    label->font_size = 16;
    label->text_color = ui::Color::black();
    label->user_interaction_enabled = false;  // as the platform's labels: the back button beside it keeps its taps
  }
  label->text = title;
  label->size_to_fit();
  navigation_item().set_title_view(label);  // the bar centres it at its new size
}

void keyNav::touches_ended() { view_floor(view(), 1); }

// Walks the whole tree below the view, since the field being edited may be nested at any level.
void keyNav::view_floor(ui::View& view, int depth) {
  if (view.is_first_responder()) view.resign_first_responder();
  for (const auto& child : view.subviews()) view_floor(*child, depth + 1);
}

ui::Image keyNav::createImageWithColor(ui::Color color) { return ui::Image::filled(color, 1, 1); }
