#include "app/account/reducedMoreTab.h"

#include <functional>

#include "app/account/accountLogout.h"
#include "app/account/defCallVC.h"
#include "app/account/moreMenu.h"
#include "app/account/setSoundVC.h"
#include "app/account/settingsTable.h"
#include "app/account/touchuanVC.h"
#include "app/changePassVC.h"
#include "app/screenInput.h"
#include "app/screenLook.h"

namespace {

struct SettingsRow {
  const char* title;
  std::function<std::shared_ptr<ui::ViewController>()> make;
};

const std::vector<SettingsRow>& settingsRows() {
  static const std::vector<SettingsRow> rows = {
      {"修改登录密码", [] { return std::make_shared<changePassVC>(); }},
      {"呼叫方式", [] { return std::make_shared<defCallVC>(); }},
      {"去电显号", [] { return std::make_shared<touchuanVC>(); }},
      {"按键音", [] { return std::make_shared<setSoundVC>(); }},
  };
  return rows;
}

// The logout after the call mode the test server's and the review account's tabs leave behind.
constexpr int kCallModeAfterLogout = 2;  // smart

}  // namespace

void reducedMoreTab::view_did_load() {
  keyNav::view_did_load();
  view().background = ui::Color::rgb(246, 246, 246);
  tableView = settingsTable::addTable(view(), settingsTable::frameIn(view()), *this, *this);
}

std::vector<std::string> reducedMoreTab::rowTitles() const {
  std::vector<std::string> titles;
  for (const SettingsRow& row : settingsRows()) titles.emplace_back(row.title);
  for (std::string& own : ownRows()) titles.push_back(std::move(own));
  return titles;
}

int reducedMoreTab::number_of_rows(ui::TableView&, int section) {
  return section == 0 ? static_cast<int>(rowTitles().size()) : 1;
}

std::shared_ptr<ui::TableViewCell> reducedMoreTab::cell_for_row(ui::TableView&, ui::IndexPath index) {
  if (index.section != 0) return exitCell();
  return settingsTable::makeDisclosureCell(rowTitles().at(static_cast<size_t>(index.row)), "setico");
}

// The row is the logout button, which takes every tap on it.
std::shared_ptr<ui::TableViewCell> reducedMoreTab::exitCell() {
  auto cell = settingsTable::makeCell("", "");
  cell->background = screenLook::iOS7OrLater() ? ui::Color::white() : ui::Color::clear();
  exitButton = moreMenu::logoutButton("退出当前账户", ui::Rect{0, 0, 300, 44});
  screenInput::connect(*exitButton, ui::ControlEvent::TouchUpInside, *this, &reducedMoreTab::exitClick);
  cell->add_subview(exitButton);
  return cell;
}

void reducedMoreTab::did_select_row(ui::TableView& table, ui::IndexPath index) {
  table.deselect_row(index, true);
  if (index.section != 0) return;
  const auto row = static_cast<size_t>(index.row);
  if (row >= settingsRows().size()) {
    ownRowSelected(row - settingsRows().size());
    return;
  }
  moreMenu::pushScreen(*this, settingsRows()[row].make());
}

void reducedMoreTab::exitClick() {
  accountLogout::forget(kCallModeAfterLogout);
  returnToLogin();
}
