#include "app/account/selDateVC.h"

#include "app/account/FinancialList.h"
#include "app/account/moreMenu.h"
#include "app/account/record_dates.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/toolbar.h"

namespace {

constexpr int64_t kStartDaysBack = 30;
constexpr int64_t kStartPickerDaysBack = 7;
constexpr int kEndTag = 2;
constexpr double kPanelHeight = 260;
constexpr double kSlideSeconds = 0.35;
constexpr double kCoverLingerSeconds = 0.7;
constexpr size_t kFieldLimit = 16;

int64_t now() { return platform::clock_wall_seconds(); }

}  // namespace

std::shared_ptr<selDateVC> selDateVC::openOn(ui::NavigationController& nav) {
  auto screen = std::make_shared<selDateVC>();
  nav.push(screen, true);
  screen->view().background = ui::Color::white();
  return screen;
}

void selDateVC::view_did_load() {
  keyNav::view_did_load();
  layOut();
  setNavTitle("选择起止日期");
  sendBut->set_background_image(ui::Image::named("butbg2"));
  sendBut->set_background_image(ui::Image::named("butbg4"), ui::ControlState::Highlighted);
  sendBut->set_title_color(sendBut->title_color(), ui::ControlState::Highlighted);
  for (const auto& button : {dateBegin, dateEnd}) {
    button->set_title_color(dateBegin->title_color(), ui::ControlState::Highlighted);
    button->set_background_image(ui::Image::named("combobox"), ui::ControlState::Highlighted);
  }
  const int64_t start = now() - kStartDaysBack * record_dates::kDaySeconds;
  dateBegin->set_title(record_dates::titleDay(start));
  date1 = record_dates::requestDay(start);
}

// The screen's layout: the two date buttons beside their labels, the send button below.
void selDateVC::layOut() {
  const std::pair<const char*, double> rows[] = {{"开始日期：", 30}, {"结束日期：", 90}};
  for (const auto& [text, y] : rows) {
    auto label = ui::make<ui::Label>(ui::Rect{20, y, 90, 36});
    label->text = text;
    label->font_size = 15;
    view().add_subview(label);
  }
  dateBegin = addButton({110, 30, 190, 36}, kBeginTag, &selDateVC::selectDateClick);
  dateEnd = addButton({110, 90, 190, 36}, kEndTag, &selDateVC::selectDateClick);
  for (const auto& button : {dateBegin, dateEnd}) button->set_title_color(ui::Color::black());
  sendBut = addButton({(view().frame.width - 96) / 2, 160, 96, 39}, 0,
                      [](selDateVC& screen, ui::Button&) { screen.sendButClick(); });
  sendBut->set_title("查询");
}

std::shared_ptr<ui::Button> selDateVC::addButton(ui::Rect frame, int tag, ButtonAction action) {
  auto button = ui::make<ui::Button>(ui::Button::Type::Custom, frame);
  button->tag = tag;
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  button->add_target(ui::ControlEvent::TouchUpInside, [weak, action = std::move(action)](ui::Control& control) {
    if (auto screen = std::static_pointer_cast<selDateVC>(weak.lock()))
      action(*screen, static_cast<ui::Button&>(control));
  });
  view().add_subview(button);
  return button;
}

// An end date picked earlier gives way to today.
void selDateVC::view_will_appear(bool) {
  dateEnd->set_title(record_dates::titleDay(now()));
  date2 = record_dates::requestDay(now());
}

void selDateVC::selectDateClick(ui::Button& button) {
  selBut = std::static_pointer_cast<ui::Button>(button.shared_from_this());
  selBut->enabled = false;
  const ui::Rect bounds = view().frame;
  // The cover takes every touch while the picker is open.
  auto cover = ui::make<ui::View>(ui::Rect{0, 0, bounds.width, bounds.height});
  cover->tag = kCoverTag;
  auto panel = pickerPanel();
  cover->add_subview(panel);
  view().add_subview(cover);
  ui::animate(kSlideSeconds, [panel, bounds] { panel->frame.y = bounds.height - kPanelHeight; });
}

// The panel below the view's bottom edge: the toolbar with "完成" over a date-only picker that
// starts 7 days back for the start date and today for the end, whatever the button shows.
std::shared_ptr<ui::View> selDateVC::pickerPanel() {
  auto panel = ui::make<ui::View>(ui::Rect{0, view().frame.height, 320, kPanelHeight});
  panel->tag = kPanelTag;
  panel->background = ui::Color::rgb(162, 168, 198, 0.8);
  auto toolbar = ui::make<ui::Toolbar>(ui::Rect{0, 0, 320, 44});
  toolbar->bar_style = ui::Toolbar::Style::BlackTranslucent;
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  toolbar->set_items({ui::BarButtonItem::flexibleSpace(),
                      ui::BarButtonItem("完成", ui::BarButtonItem::Style::Done, [weak](ui::Control&) {
                        if (auto screen = std::static_pointer_cast<selDateVC>(weak.lock())) screen->hidePicker();
                      })});
  panel->add_subview(toolbar);
  auto picker = ui::make<ui::DatePicker>(ui::Rect{0, 44, 320, 216});
  picker->tag = kPickerTag;
  picker->mode = ui::DatePicker::Mode::Date;
  picker->set_date(selBut->tag == kBeginTag ? now() - kStartPickerDaysBack * record_dates::kDaySeconds : now());
  picker->add_target(ui::ControlEvent::ValueChanged, [weak](ui::Control& control) {
    if (auto screen = std::static_pointer_cast<selDateVC>(weak.lock()))
      screen->valueChange(static_cast<ui::DatePicker&>(control));
  });
  panel->add_subview(picker);
  return panel;
}

// Taken at every turn of the wheels, before "完成".
void selDateVC::valueChange(ui::DatePicker& picker) {
  if (!selBut) return;
  selBut->set_title(record_dates::titleDay(picker.date()));
  (selBut->tag == kBeginTag ? date1 : date2) = record_dates::requestDay(picker.date());
}

void selDateVC::hidePicker() {
  ui::View* found = view().view_with_tag(kCoverTag);
  if (!found) return;
  // The cover closed here is the one removed, even when a picker opened again meanwhile.
  std::shared_ptr<ui::View> cover = found->shared_from_this();
  dateBegin->enabled = true;
  dateEnd->enabled = true;
  const ui::Rect bounds = view().frame;
  ui::animate(kSlideSeconds, [cover, bounds] { cover->frame = {0, bounds.height, 320, kPanelHeight}; });
  auto keep = shared_from_this();
  platform::RunLoop::main().run_for(kCoverLingerSeconds);
  cover->remove_from_superview();
}

void selDateVC::sendButClick() {
  auto list = std::make_shared<FinancialList>();
  list->date1 = date1;
  list->date2 = date2;
  moreMenu::pushScreen(*this, list);
}

bool selDateVC::should_change_characters(ui::TextField& field, ui::TextRange, const std::string& replacement) {
  field.clears_on_begin_editing = false;
  return replacement.empty() || ui::utf16_length(field.text) < kFieldLimit;
}

bool selDateVC::should_return(ui::TextField& field) {
  field.resign_first_responder();
  return true;
}
