// The dial screen: its load and appearance, the keypad and its keys, the matches and the balance.
// The call-mode decision is in page1VCCalls.cpp, the recent calls in page1VCRecentCalls.cpp.
#include "app/page1VC.h"

#include <cstdio>

#include "app/SavedAccountRecord.h"
#include "app/account_values.h"
#include "app/app_settings.h"
#include "app/configAPI.h"
#include "app/keyTone.h"
#include "app/screenLook.h"
#include "app/serverRequest.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/run_loop.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/navigation_controller.h"

namespace {

constexpr size_t kLongestNumber = 16;
constexpr size_t kShortestCall = 5;
constexpr int kCallKey = 10;
constexpr int kZeroKey = 11;
constexpr int kDeleteKey = 12;
constexpr double kKeyHeight = 51;
constexpr double kKeypadAnimation = 0.35;

std::weak_ptr<page1VC>& last_loaded() {
  static std::weak_ptr<page1VC> screen;
  return screen;
}

double keypad_height() { return screenLook::iOS7OrLater() ? 252 : 204; }

std::string bundle_file(const char* format, int tag) {
  char name[32];
  std::snprintf(name, sizeof name, format, tag);
  return platform::bundle_main().resource_path + "/" + name;
}

std::string with_balance_label(std::string text) {
  const std::string yuan = "￥";
  for (size_t at = text.find(yuan); at != std::string::npos; at = text.find(yuan, at))
    text.replace(at, yuan.size(), "余额:");
  return text;
}

}  // namespace

std::shared_ptr<page1VC> page1VC::sharedManager() { return last_loaded().lock(); }

void page1VC::getYueQuery() {
  if (auto screen = sharedManager()) screen->getYue();
}

std::shared_ptr<page1VC> page1VC::self() { return std::static_pointer_cast<page1VC>(shared_from_this()); }

void page1VC::view_did_load() {
  keyNav::view_did_load();
  last_loaded() = self();
  view().background = ui::Color::rgb(246, 246, 246);
  addBarButtons();
  addTables();
  addBanner();
  guolv.clear();
  std::weak_ptr<page1VC> weak = self();
  platform::RunLoop::main().perform_after(0.4, [weak] {
    if (auto screen = weak.lock()) screen->createView();
  });
}

void page1VC::addBarButtons() {
  std::weak_ptr<page1VC> weak = self();
  leftButton = ui::make<ui::Button>(ui::Button::Type::Custom, ui::Rect{0, 0, 33, 34});
  leftButton->set_image(ui::Image::named("titleleft1"));
  leftButton->add_target(ui::ControlEvent::TouchUpInside, [weak](ui::Control& control) {
    if (auto screen = weak.lock()) screen->leftBtnTapped(static_cast<ui::Button&>(control));
  });
  navigation_item().set_left_view(leftButton);
  if (app_settings::reviewAccount(gUserName)) return;
  rightButton = ui::make<ui::Button>(ui::Button::Type::Custom, ui::Rect{0, 0, 100, 50});
  rightButton->set_image(ui::Image::named("titleright1"));
  rightButton->set_title("余额:100.50");
  rightButton->font_size = 12;
  rightButton->set_title_color(ui::Color::rgb(164, 225, 171));
  rightButton->content_alignment = ui::TextAlignment::Right;
  rightButton->title_edge_insets.top = 3;
  rightButton->add_target(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto screen = weak.lock()) screen->rightBtnTapped();
  });
  navigation_item().set_right_view(rightButton);
}

void page1VC::addTables() {
  ui::Rect frame = view().frame;
  frame.x = frame.y = 0;
  frame.height -= 88 + (screenLook::iOS7OrLater() ? 20 : 0);
  for (auto* table : {&tableView, &tableView2}) {
    *table = ui::make<ui::TableView>(frame);
    (*table)->background = ui::Color::clear();
    (*table)->separators = false;
    (*table)->data_source = this;
    (*table)->delegate = this;
    view().add_subview(*table);
  }
  tableView2->hidden = true;
  footer_ = ui::make<ui::Label>(ui::Rect{0, 0, frame.width, 60});
  footer_->number_of_lines = 2;
  footer_->font_size = 12;
  footer_->text_color = ui::Color::rgb(128, 128, 128);
  footer_->text = "\n 温馨提示：向左滑动某行通话记录，可以删除该行。";
  tableView->set_footer_view(footer_);
  loadRecentCalls();
}

// The banner covers the navigation bar while a number is typed.
void page1VC::addBanner() {
  telView = ui::make<ui::View>(ui::Rect{0, 0, 320, 64});
  telView->hidden = true;
  inputLabel = ui::make<ui::Label>(ui::Rect{0, 20, 320, 44});
  inputLabel->background = ui::Color::rgb(47, 116, 209);
  inputLabel->text_color = ui::Color::white();
  inputLabel->font_size = 35;
  inputLabel->alignment = ui::TextAlignment::Center;
  telView->add_subview(inputLabel);
  if (ui::NavigationController* nav = navigation_controller()) nav->view().add_subview(telView);
}

void page1VC::view_will_appear(bool) {
  showBalance(gYue);
  refreshRecentCalls();
}

void page1VC::createView() {
  const double height = keypad_height();
  const double screen_height = view().frame.height;
  if (!clickCenter) {
    clickCenter = ui::make<ui::View>(ui::Rect{0, screen_height, 320, height});
    clickCenter->background = ui::Color::rgb(42, 52, 64);
    clickCenter->tag = 89;
    for (int tag = 1; tag <= 12; ++tag) clickCenter->add_subview(keypadKey(tag, clickCenter->frame.width));
    view().add_subview(clickCenter);
  }
  clickCenter->hidden = false;
  auto keypad = clickCenter;
  ui::animate(kKeypadAnimation, [keypad, screen_height, height] { keypad->frame = {0, screen_height - height, 320, height}; });
}

// The keypad slides down, then hides once the slide is surely over.
void page1VC::freeView() {
  if (!clickCenter) return;
  auto keypad = clickCenter;
  const double screen_height = view().frame.height;
  ui::animate(kKeypadAnimation, [keypad, screen_height] { keypad->frame = {0, screen_height, 320, 284}; });
  platform::RunLoop::main().run_for(0.7);
  keypad->hidden = true;
}

void page1VC::showClick() {
  if (!clickCenter) return;
  if (clickCenter->hidden)
    createView();
  else
    freeView();
}

std::shared_ptr<ui::Button> page1VC::keypadKey(int tag, double width) {
  const int row = (tag - 1) / 3, column = (tag - 1) % 3;
  auto key = ui::make<ui::Button>(ui::Button::Type::Custom,
                                  ui::Rect{column * width / 3, row * kKeyHeight, width / 3, kKeyHeight});
  key->tag = tag;
  key->set_image(ui::Image::named(bundle_file("j%d@2x.png", tag)));
  key->set_image(ui::Image::named(bundle_file("j%dd@2x.png", tag)), ui::ControlState::Highlighted);
  std::weak_ptr<page1VC> weak = self();
  key->add_target(ui::ControlEvent::TouchUpInside, [weak](ui::Control& control) {
    if (auto screen = weak.lock()) screen->btnClick(static_cast<ui::Button&>(control));
  });
  if (tag == kDeleteKey) {
    auto hold = std::make_shared<ui::LongPressGestureRecognizer>([weak](ui::LongPressGestureRecognizer& recognizer) {
      if (auto screen = weak.lock()) screen->btnLong(recognizer);
    });
    hold->minimum_press_duration = 0.3;
    key->add_gesture_recognizer(hold);
  }
  return key;
}

void page1VC::btnClick(ui::Button& key) {
  if (gSound) keyTone::queue().async(&page1VC::sound);
  std::string& typed = inputLabel->text;
  const int tag = key.tag;
  if ((tag >= 1 && tag <= 9) || tag == kZeroKey) {
    if (typed.size() < kLongestNumber) typed += tag == kZeroKey ? '0' : static_cast<char>('0' + tag);
  } else if (tag == kDeleteKey) {
    if (!typed.empty()) typed.pop_back();
  } else if (tag == kCallKey) {
    if (typed.size() < kShortestCall) return;
    const std::string number = typed;
    allCall(number, findPhone(number).value_or("键盘拨号"));
    inputLabel->text.clear();
  }
  showTyped();
}

void page1VC::btnLong(ui::LongPressGestureRecognizer& recognizer) {
  if (recognizer.state() != ui::LongPressGestureRecognizer::State::Began) return;
  clearTyped();
}

// The banner and the matches are shown exactly while a number is typed, the recent calls
// otherwise.
void page1VC::showTyped() {
  const bool typed = !inputLabel->text.empty();
  telView->hidden = !typed;
  tableView2->hidden = !typed;
  tableView->hidden = typed;
  if (!typed) return;
  // Over the navigation bar, which its stack keeps in front of the screens.
  if (telView->superview()) telView->superview()->bring_subview_to_front(telView);
  guolvEvent();
  tableView2->reload_data();
}

void page1VC::clearTyped() {
  inputLabel->text.clear();
  showTyped();
}

void page1VC::sound() { keyTone::play(); }

void page1VC::guolvEvent() {
  const std::string& typed = inputLabel->text;
  HandleSQLite contacts;
  const bool number_typed = !typed.empty() && (typed[0] == '1' || typed[0] == '0');
  guolv = number_typed ? contacts.phonePrefixQuery(typed) : contacts.keypadLettersQuery(typed);
}

std::optional<std::string> page1VC::findPhone(const std::string& number) {
  return HandleSQLite().nameByNumberQuery(number);
}

std::shared_ptr<ui::TableViewCell> page1VC::matchCell(const ContactRow& contact) {
  auto cell = ui::make<ui::TableViewCell>(ui::CellStyle::Subtitle);
  cell->background = ui::Color::clear();
  cell->text_label->text = contact["name"];
  cell->text_label->bold = true;
  cell->text_label->font_size = 17;
  cell->detail_label->text = contact["phone"];
  cell->detail_label->text_color = ui::Color::rgb(128, 128, 128);
  const std::string& typed = inputLabel->text;
  if (!typed.empty() && (typed[0] == '1' || typed[0] == '0'))
    cell->detail_label->highlight_first(typed, ui::Color::orange());
  auto icon = ui::make<ui::ImageView>(ui::Rect{tableView2->frame.width - 50, 12, 22, 25});
  icon->image = ui::Image::named("telico");
  auto line = ui::make<ui::ImageView>(ui::Rect{0, 49, tableView2->frame.width, 2});
  line->image = ui::Image::named("xian");
  cell->content_view->add_subview(icon);
  cell->content_view->add_subview(line);
  return cell;
}

void page1VC::callMatch(ui::IndexPath index) {
  const ContactRow contact = guolv[static_cast<size_t>(index.row)];
  allCall(contact.at("phone"), contact.at("name"));
  inputLabel->text.clear();
  telView->hidden = true;
  guolv.clear();
  tableView2->reload_data();
}

int page1VC::number_of_rows(ui::TableView& table, int) {
  return static_cast<int>(&table == tableView2.get() ? guolv.size() : tabledata.size());
}

std::shared_ptr<ui::TableViewCell> page1VC::cell_for_row(ui::TableView& table, ui::IndexPath index) {
  if (&table == tableView2.get()) return matchCell(guolv[static_cast<size_t>(index.row)]);
  return recentCallCell(table, tabledata[static_cast<size_t>(index.row)]);
}

void page1VC::did_select_row(ui::TableView& table, ui::IndexPath index) {
  if (&table == tableView2.get())
    callMatch(index);
  else
    redial(table, index);
}

void page1VC::did_end_decelerating(ui::TableView& table) {
  if (&table == tableView.get() && clickCenter && !clickCenter->hidden) showClick();
}

void page1VC::rightBtnTapped() { getYue(); }

void page1VC::showBalance(const std::string& text) {
  if (rightButton) rightButton->set_title(with_balance_label(text));
}

void page1VC::getYue() {
  configAPI api;
  const std::string& endpoint = gServerMode == 1 ? api.api_servletGetBalance : api.api_BalanceQuery;
  const std::string text =
      api.requestSenderWithURL(endpoint, {"action", "zhanghao", "mima"}, {"query", gUserName, gPassword}, 1);
  auto screen = self();
  serverRequest::send(
      text,
      [screen](const ServerReply& reply) {
        if (!reply.ok()) return;
        gYue = reply.replystr();
        screen->showBalance(gYue);
        SavedAccountRecord::setValue("yue", gYue);
      },
      serverRequest::showNoConnectionAlert, false);
}
