#pragma once
// The default call mode ("呼叫方式设置"): four rows, call-back, direct, smart and ask each time;
// the current mode carries the checkmark. A choice applies from the next call and is kept in the
// saved record while there is one.
#include <memory>

#include "app/keyNav.h"
#include "platform/uikit/table_view.h"

class defCallVC : public keyNav, public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  void view_did_load() override;

  int number_of_rows(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> cell_for_row(ui::TableView& table, ui::IndexPath index) override;
  double height_for_row(ui::TableView&, ui::IndexPath) override { return 44; }
  void did_select_row(ui::TableView& table, ui::IndexPath index) override;

  std::shared_ptr<ui::TableView> tableView;
};
