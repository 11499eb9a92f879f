#include "app/account/defCallVC.h"

#include <array>

#include "app/SavedAccountRecord.h"
#include "app/account/settingsTable.h"
#include "app/account_values.h"

namespace {

// By the mode's number, which is also its row.
constexpr std::array<const char*, 4> kModes = {"默认使用回拨呼叫", "默认使用直拨呼叫", "默认使用智能呼叫", "每次呼叫询问提示"};

}  // namespace

void defCallVC::view_did_load() {
  keyNav::view_did_load();
  setNavTitle("呼叫方式设置");
  tableView = settingsTable::addTable(view(), settingsTable::frameIn(view()), *this, *this);
}

int defCallVC::number_of_rows(ui::TableView&, int) { return static_cast<int>(kModes.size()); }

std::shared_ptr<ui::TableViewCell> defCallVC::cell_for_row(ui::TableView&, ui::IndexPath index) {
  auto cell = settingsTable::makeCell(kModes.at(static_cast<size_t>(index.row)), "cellico");
  cell->background = ui::Color::clear();
  if (index.row == gDefCall) cell->accessory = ui::CellAccessory::Checkmark;
  return cell;
}

void defCallVC::did_select_row(ui::TableView& table, ui::IndexPath index) {
  table.deselect_row(index, true);
  gDefCall = index.row;
  table.reload_data();
  SavedAccountRecord::setValue("defCall", gDefCall);
}
