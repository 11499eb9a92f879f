#include "app/account/quhaoVC.h"

#include "app/SavedAccountRecord.h"
#include "app/account_values.h"
#include "app/screenInput.h"
#include "app/screenLook.h"
#include "platform/uikit/navigation_controller.h"

namespace {

constexpr size_t kCodeLimit = 5;
// A shorter code than this is not shown, as if none were set.
constexpr size_t kShownFrom = 3;

}  // namespace

void quhaoVC::view_did_load() {
  keyNav::view_did_load();
  setNavTitle("默认区号");
  layOut();
  screenLook::styleButton(*sendBut, "butbg2", sendBut->title_color());
  if (ui::utf16_length(gQuhao) >= kShownFrom) edit1->text = gQuhao;
}

// The screen's layout: where its elements sit and what they say.
void quhaoVC::layOut() {
  auto note = ui::make<ui::Label>(ui::Rect{20, 84, 280, 40});
  note->text = "拨打本地固话时可不加区号，系统自动加上默认区号";
  note->font_size = 13;
  note->number_of_lines = 2;
  view().add_subview(note);
  edit1 = ui::make<ui::TextField>(ui::Rect{20, 134, 280, 36});
  edit1->placeholder = "如：0755";
  edit1->clears_on_begin_editing = true;
  edit1->delegate = this;
  view().add_subview(edit1);
  sendBut = ui::make<ui::Button>(ui::Button::Type::Custom, ui::Rect{20, 190, 280, 40});
  sendBut->set_title("保存");
  screenInput::connect(*sendBut, ui::ControlEvent::TouchUpInside, *this, &quhaoVC::sendButClick);
  view().add_subview(sendBut);
}

void quhaoVC::sendButClick() {
  gQuhao = edit1->text;
  SavedAccountRecord::setValue("quhao", gQuhao);
  if (ui::NavigationController* nav = navigation_controller()) nav->pop(true);
}

// Unlike the other fields, a paste may not carry the code past its 5 digits: nothing checks the
// code later, and the dial pad would put all of it in front of every local number.
bool quhaoVC::should_change_characters(ui::TextField& field, ui::TextRange range, const std::string& replacement) {
  if (!screenInput::accepts(field, replacement, kCodeLimit, screenInput::Characters::Digits)) return false;
  return ui::utf16_length(field.text) - range.length + ui::utf16_length(replacement) <= kCodeLimit;
}
