// The dial screen's recent calls: the list of the logged-in account (recentCalls keeps it), shown
// newest first while nothing is typed, added to by every call, deleted row by row or cleared, and
// called again.
#include "app/CustomCell.h"
#include "app/account_values.h"
#include "app/page1VC.h"
#include "app/recentCalls.h"

namespace {

std::string text_of(const nlohmann::json& entry, const char* key) {
  auto it = entry.find(key);
  return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string without(std::string text, const std::string& part) {
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
  return text;
}

}  // namespace

void page1VC::loadRecentCalls() {
  tabledata = recentCalls::load(gUserName);
  showRecentCalls();
}

// The in-call screen writes durations into the stored list behind this screen's back.
void page1VC::refreshRecentCalls() {
  if (gRecentsChanged) {
    if (recentCalls::exists(gUserName)) tabledata = recentCalls::load(gUserName);
    tableView->scroll_to_top();
  }
  showRecentCalls();
}

void page1VC::showRecentCalls() {
  tableView->reload_data();
  footer_->hidden = tabledata.empty();
}

void page1VC::saveCall(bool callBack, const std::string& phone, const std::string& name) {
  tabledata.insert(tabledata.begin(), recentCalls::entry(callBack, phone, name));
  recentCalls::store(gUserName, tabledata);
  showRecentCalls();
  tableView->scroll_to_top();
}

void page1VC::leftBtnTapped(ui::Button&) {
  ui::AlertView::make("确认", "清除最近通话记录？", this, "否", {"是"})->show();
}

void page1VC::alert_did_dismiss(ui::AlertView&, int index) {
  if (index == 0) return;
  recentCalls::remove(gUserName);
  tabledata = nlohmann::json::array();
  showRecentCalls();
}

void page1VC::commit_editing(ui::TableView& table, ui::EditingStyle style, ui::IndexPath index) {
  if (&table == tableView.get() && style == ui::EditingStyle::Delete) deleteRecentCall(table, index);
}

void page1VC::deleteRecentCall(ui::TableView& table, ui::IndexPath index) {
  tabledata.erase(static_cast<size_t>(index.row));
  table.delete_row(index);
  footer_->hidden = tabledata.empty();
  recentCalls::store(gUserName, tabledata);
}

std::shared_ptr<ui::TableViewCell> page1VC::recentCallCell(ui::TableView& table, const nlohmann::json& entry) {
  auto cell = std::dynamic_pointer_cast<CustomCell>(table.dequeue_reusable_cell(CustomCell::kIdentifier));
  if (!cell) {
    cell = std::make_shared<CustomCell>();
    cell->background = ui::Color::clear();
  }
  if (!entry.is_object()) return cell;
  const std::string way = text_of(entry, "fangshi");
  cell->nameLabel->text = text_of(entry, "tel");
  cell->decLabel->text = way + " " + text_of(entry, "name");
  cell->timeLabel->text = text_of(entry, "time");
  // A call-back never shows a duration.
  cell->miaoLabel->text = way == recentCalls::kDirect ? text_of(entry, "timerStr") : "";
  return cell;
}

// The row is called again as it reads: its number, and its name without the way in front.
void page1VC::redial(ui::TableView& table, ui::IndexPath index) {
  table.deselect_row(index, true);
  auto cell = std::dynamic_pointer_cast<CustomCell>(table.cell_at(index));
  if (!cell) return;
  const std::string name = without(without(cell->decLabel->text, "回拨 "), "直拨 ");
  allCall(cell->nameLabel->text, name);
}
