#pragma once
// The recharge tab of a normal account: eight fixed amounts; choosing one opens the payment
// channels for it (chongzhika). The tab shell makes it a tab root and gives it its title.
#include <array>
#include <memory>

#include "app/keyNav.h"
#include "platform/uikit/table_view.h"

class page3VC : public keyNav, public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  // The amounts of the rows, in whole yuan.
  static constexpr std::array<int, 8> kAmounts = {10, 20, 30, 50, 100, 200, 300, 500};

  void view_did_load() override;

  int number_of_rows(ui::TableView&, int) override { return static_cast<int>(kAmounts.size()); }
  std::shared_ptr<ui::TableViewCell> cell_for_row(ui::TableView& table, ui::IndexPath index) override;
  double height_for_row(ui::TableView&, ui::IndexPath) override;
  // Opens the channel screen for the row's amount.
  void did_select_row(ui::TableView& table, ui::IndexPath index) override;

  std::shared_ptr<ui::TableView> tableView;
};
