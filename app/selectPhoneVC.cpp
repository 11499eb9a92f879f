#include "app/selectPhoneVC.h"

#include <algorithm>

#include "app/AddressBookNumbers.h"
#include "app/SearchVC2.h"
#include "app/mainViewController.h"
#include "app/page1VC.h"
#include "app/screenLook.h"
#include "app/tipsMsg.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/string_transform.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/tab_bar_controller.h"

namespace {

constexpr const char* kCellIdentifier = "reCellPhoneList";
constexpr const char* kNoAccessMessage = "请在“设置-隐私-通讯录”授权，否则通讯录无法使用！";
constexpr double kSearchBarHeight = 50;

std::weak_ptr<selectPhoneVC>& last_loaded() {
  static std::weak_ptr<selectPhoneVC> screen;
  return screen;
}

// The first character (code point) of the text, upper-cased.
std::string section_key(const std::string& text) {
  const std::vector<std::string> characters = ui::utf8_characters(text);
  return characters.empty() ? "" : platform::upper_case(characters.front());
}

// An address-book entry as the list holds it: the name with its pinyin in capitals, or the
// nameless placeholder.
Contact entry_of(const AddressBookNumber& number) {
  const std::string phone = withoutDashesAndBlanks(number.phone);
  if (number.name.empty()) return {{"phone", phone}, {"name", "无名氏"}, {"pinyin", "ZZ"}};
  std::string pinyin = platform::strip_diacritics(platform::transform_mandarin_latin(number.name));
  if (pinyin.empty()) pinyin = "ZZZ";
  return {{"phone", phone}, {"name", number.name}, {"pinyin", platform::upper_case(pinyin)}};
}

}  // namespace

std::shared_ptr<selectPhoneVC> selectPhoneVC::shareVC() { return last_loaded().lock(); }

void selectPhoneVC::view_did_load() {
  keyNav::view_did_load();
  last_loaded() = std::static_pointer_cast<selectPhoneVC>(shared_from_this());
  std::weak_ptr<selectPhoneVC> weak = last_loaded();

  reloadButton = ui::make<ui::Button>(ui::Button::Type::Custom, ui::Rect{0, 0, 60, 50});
  reloadButton->set_title("刷 新");
  reloadButton->font_size = 15;
  reloadButton->set_title_color(ui::Color::rgb(164, 225, 171));
  reloadButton->content_alignment = ui::TextAlignment::Right;
  reloadButton->title_edge_insets.top = 3;
  reloadButton->add_target(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto screen = weak.lock()) screen->reloadButClick();
  });
  navigation_item().set_right_view(reloadButton);
  setNavTitle("通讯录");

  const ui::Rect bounds = view().frame;
  tableView = ui::make<ui::TableView>(
      ui::Rect{0, 0, bounds.width, bounds.height - 54 - (!screenLook::iOS7OrLater() ? 34 : 0)}, ui::TableView::Style::Plain);
  tableView->background = ui::Color::white();
  tableView->data_source = this;
  tableView->delegate = this;
  // The search bar lies over the table's empty header.
  tableView->set_header_view(ui::make<ui::View>(ui::Rect{0, 0, bounds.width, kSearchBarHeight}));
  if (screenLook::iOS7OrLater()) tableView->set_footer_view(ui::make<ui::View>(ui::Rect{0, 0, 320, 50}));
  view().add_subview(tableView);
  view().add_subview(makeSearchBar());
}

std::shared_ptr<ui::View> selectPhoneVC::makeSearchBar() {
  const double width = view().frame.width;
  auto bar = ui::make<ui::View>(ui::Rect{0, 0, width, kSearchBarHeight});
  bar->background = ui::Color::rgb(170, 170, 170);
  auto frame = ui::make<ui::ImageView>(ui::Rect{(width - 300) / 2, 6, 300, 38});
  frame->image = ui::Image::named("editBg2");
  auto icon = ui::make<ui::ImageView>(ui::Rect{7, 11, 16, 16});
  icon->image = ui::Image::named("sousuo");
  searchField = ui::make<ui::TextField>(ui::Rect{30, 0, 265, 38});
  searchField->placeholder = " 输入姓名或号码进行搜索";
  searchField->return_key = ui::ReturnKey::Search;
  searchField->shows_clear_button = true;
  searchField->clears_on_begin_editing = false;
  searchField->input_view = ui::make<ui::View>();  // no keyboard comes up
  searchField->delegate = this;
  std::weak_ptr<selectPhoneVC> weak = std::static_pointer_cast<selectPhoneVC>(shared_from_this());
  searchField->add_target(ui::ControlEvent::TouchDown, [weak](ui::Control&) {
    if (auto screen = weak.lock()) screen->editbegin();
  });
  frame->add_subview(icon);
  frame->add_subview(searchField);
  bar->add_subview(frame);
  return bar;
}

void selectPhoneVC::view_will_appear(bool) {
  if (arrayForSectionArray.empty()) getTXL2();
}

void selectPhoneVC::emptyLists() {
  tongxun.clear();
  titleForSectionArray.clear();
  arrayForSectionArray.clear();
}

// The list comes ordered by the key, so each section holds exactly its key's contacts; a key met
// again later still joins the section being built rather than opening a second one.
void selectPhoneVC::buildSections(const std::string& key) {
  for (const Contact& contact : tongxun) {
    const std::string title = section_key(contact[key]);
    const bool known = std::find(titleForSectionArray.begin(), titleForSectionArray.end(), title) !=
                       titleForSectionArray.end();
    if (!known || arrayForSectionArray.empty()) {
      titleForSectionArray.push_back(title);
      arrayForSectionArray.emplace_back();
    }
    arrayForSectionArray.back().push_back(contact);
  }
}

void selectPhoneVC::getTXL2() {
  emptyLists();
  tongxun = HandleSQLite().allContactsQuery();
  buildSections("pinYinIdx");
  tableView->reload_data();
}

void selectPhoneVC::getTXL() {
  emptyLists();
  std::vector<AddressBookNumber> numbers;
  switch (readAddressBookNumbers(numbers)) {
    case AddressBookReading::NoAccess:
      ui::AlertView::make("未授权", kNoAccessMessage, nullptr, "知道了")->show();
      return;
    case AddressBookReading::NoPeopleList:
      ui::AlertView::make("提示", kNoAccessMessage, nullptr, "知道了")->show();
      return;
    case AddressBookReading::Read:
      break;
  }
  for (const AddressBookNumber& number : numbers)
    if (ui::utf16_length(withoutDashesAndBlanks(number.phone)) > 5) tongxun.push_back(entry_of(number));
  if (tongxun.empty()) return;
  std::stable_sort(tongxun.begin(), tongxun.end(),
                   [](const Contact& a, const Contact& b) { return a["pinyin"] < b["pinyin"]; });
  buildSections("pinyin");
  tableView->reload_data();
}

// The import runs here on the main thread: the screen answers nothing until it ends, so the wait
// box gets half a second to come up first.
void selectPhoneVC::reloadButClick() {
  tipsMsg::show("加载通讯录…", true, 0.11);
  platform::RunLoop::main().run_for(0.5);
  if (HandleSQLite().addNO() > 0)
    getTXL2();
  else
    getTXL();
  tipsMsg::dismiss();
}

std::string selectPhoneVC::getTel(const std::string& text) { return withoutDashesAndBlanks(text); }

void selectPhoneVC::cmdCall(const Contact& contact) {
  const std::string phone = contact["phone"];
  const std::string name = contact["name"];
  ui::TabBarController* tabs = tab_bar_controller();
  if (!tabs || tabs->view_controllers().empty()) return;
  auto* dial_nav = dynamic_cast<ui::NavigationController*>(tabs->view_controllers().front().get());
  auto* dial = dial_nav && !dial_nav->view_controllers().empty()
                   ? dynamic_cast<page1VC*>(dial_nav->view_controllers().front().get())
                   : nullptr;
  if (!dial) return;
  dial->allCall(getTel(phone), name.empty() ? phone : name);
  // To the dial tab as a tap on the strip's first button does it.
  std::shared_ptr<mainViewController> shell = mainViewController::sharedManager();
  ui::View* strip = shell ? shell->strip() : nullptr;
  if (!strip) return;
  const auto& buttons = strip->subviews();
  const auto first = std::find_if(buttons.begin(), buttons.end(), [](const auto& button) { return button->tag == 0; });
  if (first != buttons.end()) shell->butClick(static_cast<ui::Button&>(**first));
}

void selectPhoneVC::editbegin() {
  ui::NavigationController* nav = navigation_controller();
  if (!nav) return;
  SearchVC2::addFadeTransition(*nav);
  auto search = std::make_shared<SearchVC2>();
  std::weak_ptr<selectPhoneVC> weak = std::static_pointer_cast<selectPhoneVC>(shared_from_this());
  search->setCallback([weak](const Contact& contact) {
    if (auto screen = weak.lock()) screen->cmdCall(contact);
  });
  nav->push(search, false);
  search->view().background = ui::Color::white();
}

bool selectPhoneVC::should_return(ui::TextField& field) {
  field.resign_first_responder();
  return true;
}

int selectPhoneVC::number_of_rows(ui::TableView&, int section) {
  if (section < 0 || section >= number_of_sections(*tableView)) return 0;
  return static_cast<int>(arrayForSectionArray[static_cast<size_t>(section)].size());
}

std::shared_ptr<ui::TableViewCell> selectPhoneVC::cell_for_row(ui::TableView& table, ui::IndexPath index) {
  auto cell = table.dequeue_reusable_cell(kCellIdentifier);
  if (!cell) {
    cell = ui::make<ui::TableViewCell>(ui::CellStyle::Subtitle, kCellIdentifier);
    cell->background = ui::Color::clear();
    cell->text_label->bold = true;
    cell->text_label->font_size = 16;
    cell->text_label->text_color = ui::Color::rgb(85, 85, 85);
    cell->detail_label->text_color = ui::Color::rgb(170, 170, 170);
  }
  const Contact& contact = arrayForSectionArray[static_cast<size_t>(index.section)][static_cast<size_t>(index.row)];
  cell->text_label->text = contact["name"];
  cell->detail_label->text = contact["phone"];
  return cell;
}

std::shared_ptr<ui::View> selectPhoneVC::view_for_header(ui::TableView&, int section) {
  if (section < 0 || section >= static_cast<int>(titleForSectionArray.size())) return nullptr;
  auto label = ui::make<ui::Label>(ui::Rect{0, 0, view().frame.width, 24});
  label->background = ui::Color::rgb(242, 242, 242);
  label->alignment = ui::TextAlignment::Center;
  label->text_color = ui::Color::rgb(170, 170, 170);
  label->font_size = 19;
  label->text = " " + titleForSectionArray[static_cast<size_t>(section)];
  return label;
}

void selectPhoneVC::did_select_row(ui::TableView& table, ui::IndexPath index) {
  table.deselect_row(index, true);
  const Contact contact = arrayForSectionArray[static_cast<size_t>(index.section)][static_cast<size_t>(index.row)];
  cmdCall(contact);
}
