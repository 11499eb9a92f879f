#include "app/SearchVC2.h"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "platform/foundation/clock.h"
#include "platform/foundation/string_transform.h"
#include "platform/uikit/animation.h"

namespace {

constexpr size_t kQueryLimit = 14;

// When the last edit in any search screen was made, in seconds of the process clock.
double last_edit_time = 0;

double now_seconds() { return static_cast<double>(platform::clock_now_ms()) / 1000.0; }

// The text without white space and line ends at either end.
std::string trimmed(const std::string& text) {
  const icu::UnicodeString units = icu::UnicodeString::fromUTF8(text);
  int32_t begin = 0, end = units.length();
  while (begin < end && u_isUWhiteSpace(units.char32At(begin))) begin = units.moveIndex32(begin, 1);
  while (end > begin && u_isUWhiteSpace(units.char32At(units.moveIndex32(end, -1)))) end = units.moveIndex32(end, -1);
  std::string out;
  return units.tempSubStringBetween(begin, end).toUTF8String(out);
}

// "pinyin" holds capitals: it is searched for the query in capitals, every other value for the
// query as typed.
bool holds(const Contact& contact, const std::string& query, const std::string& upper_query) {
  return std::any_of(contact.begin(), contact.end(), [&](const auto& member) {
    return member.second.find(member.first == "pinyin" ? upper_query : query) != std::string::npos;
  });
}

}  // namespace

void SearchVC2::addFadeTransition(ui::NavigationController& nav) {
  ui::add_transition(nav.view(), ui::Transition{0.5, "fade", "fromRight", "easeInEaseOut"});
}

void SearchVC2::view_did_load() {
  if (ui::NavigationController* nav = navigation_controller()) nav->set_navigation_bar_hidden(true, false);
  auto field_frame = ui::make<ui::ImageView>(ui::Rect{20, 32, 280, 38});
  field_frame->image = ui::Image::named("editBg2");
  auto icon = ui::make<ui::ImageView>(ui::Rect{7, 11, 16, 16});
  icon->image = ui::Image::named("sousuo");
  edit = ui::make<ui::TextField>(ui::Rect{30, 0, 245, 38});
  edit->placeholder = " 输入姓名或号码进行搜索";
  edit->return_key = ui::ReturnKey::Done;
  edit->shows_clear_button = true;
  edit->autocorrection = false;
  edit->delegate = this;
  field_frame->add_subview(icon);
  field_frame->add_subview(edit);
  view().add_subview(field_frame);

  tableView = ui::make<ui::TableView>(ui::Rect{10, 32 + 38 + 32, 300, 400});
  tableView->background = ui::Color::clear();
  tableView->data_source = this;
  tableView->delegate = this;
  view().add_subview(tableView);
  tabledata.clear();
  edit->begin_editing();
}

void SearchVC2::view_will_disappear(bool) {
  if (ui::NavigationController* nav = navigation_controller()) nav->set_navigation_bar_hidden(false, false);
}

bool SearchVC2::should_change_characters(ui::TextField& field, ui::TextRange, const std::string& replacement) {
  if (!replacement.empty() && ui::utf16_length(field.text) + ui::utf16_length(replacement) > kQueryLimit) return false;
  editChanged();
  return true;
}

void SearchVC2::editChanged() {
  const double now = now_seconds();
  const double elapsed = now - last_edit_time;
  double delay = 0.1;
  // A clock set back since the last edit counts as a pause, not as a wait of that length.
  if (elapsed >= 0 && elapsed < 0.5) {
    platform::RunLoop::main().cancel(pending_search_);
    delay = 0.5 - elapsed;
  }
  last_edit_time = now;
  std::weak_ptr<SearchVC2> weak = self();
  pending_search_ = platform::RunLoop::main().perform_after(delay, [weak] {
    if (auto screen = weak.lock()) screen->guolv();
  });
}

void SearchVC2::guolv() {
  const std::shared_ptr<selectPhoneVC> contacts = selectPhoneVC::shareVC();
  if (!contacts) return;
  tabledata.clear();
  const std::string& query = edit->text;
  if (!query.empty()) {
    const std::string upper_query = platform::upper_case(query);
    for (const Contact& contact : contacts->tongxun)
      if (holds(contact, query, upper_query)) tabledata.push_back(contact);
  }
  tableView->reload_data();
}

std::shared_ptr<ui::TableViewCell> SearchVC2::cell_for_row(ui::TableView&, ui::IndexPath index) {
  const Contact& contact = tabledata[static_cast<size_t>(index.row)];
  auto cell = ui::make<ui::TableViewCell>(ui::CellStyle::Subtitle);
  cell->background = ui::Color::clear();
  cell->text_label->text = contact["name"];
  cell->text_label->highlight_first(edit->text, ui::Color::orange());
  cell->detail_label->text = contact["phone"];
  cell->detail_label->text_color = ui::Color::rgb(128, 128, 128);
  cell->detail_label->highlight_first(edit->text, ui::Color::orange());
  return cell;
}

void SearchVC2::did_select_row(ui::TableView& table, ui::IndexPath index) {
  table.deselect_row(index, true);
  const Contact chosen = tabledata[static_cast<size_t>(index.row)];
  auto keep = self();  // until the chosen contact has been handed back
  should_return(*edit);
  platform::RunLoop::main().perform_after(0.1, [keep, chosen] { keep->cmdClose(chosen); });
}

void SearchVC2::cmdClose(const Contact& contact) {
  if (callback_) callback_(contact);
}

bool SearchVC2::should_return(ui::TextField& field) {
  auto keep = self();  // the pop lets go of this screen
  field.resign_first_responder();
  field.text = trimmed(field.text);
  if (ui::NavigationController* nav = navigation_controller()) {
    addFadeTransition(*nav);
    nav->pop(false);
  }
  return true;
}
