#include "app/account/page3VC.h"

#include <string>

#include "app/account/chongzhika.h"
#include "app/account/moreMenu.h"
#include "app/account/settingsTable.h"

void page3VC::view_did_load() {
  keyNav::view_did_load();
  view().background = settingsTable::screenBackground();
  tableView = settingsTable::addTable(view(), settingsTable::frameIn(view()), *this, *this);
}

std::shared_ptr<ui::TableViewCell> page3VC::cell_for_row(ui::TableView&, ui::IndexPath index) {
  return settingsTable::makeDisclosureCell("充值" + std::to_string(kAmounts.at(index.row)) + "元", "moeny");
}

double page3VC::height_for_row(ui::TableView&, ui::IndexPath) { return settingsTable::kRowHeight; }

void page3VC::did_select_row(ui::TableView& table, ui::IndexPath index) {
  table.deselect_row(index, true);
  auto channels = std::make_shared<chongzhika>();
  moreMenu::pushScreen(*this, channels);
  // The channel screen has loaded by now; its header reads the amount a moment later.
  channels->setJine(kAmounts.at(index.row));
}
