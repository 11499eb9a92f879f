/*
 * Lays out a name, a note and a switch at fixed places in the view, and returns the switch so that
 * the caller can set its state and connect its handler.
 */
#include "app/account/settingSwitch.h"

#include "app/screenLook.h"

std::shared_ptr<ui::Switch> addSettingSwitch(ui::View& view, const std::string& name, const std::string& explanation) {
  auto label = ui::make<ui::Label>(ui::Rect{20, 84, 200, 31});
  label->text = name;
  label->font_size = 16;
  label->bold = true;
  view.add_subview(label);
  auto note = ui::make<ui::Label>(ui::Rect{20, 125, 280, 60});
  note->text = explanation;
  note->font_size = 13;
  note->number_of_lines = 3;
  note->text_color = ui::Color::rgb(85, 85, 85);
  view.add_subview(note);
  auto toggle = ui::make<ui::Switch>(ui::Rect{249, 84, 51, 31});
  // Without the shift the top is at 84, with it at 81.
  if (screenLook::iOS7OrLater()) toggle->frame.y -= 3;
  view.add_subview(toggle);
  return toggle;
}
