#pragma once
// "最近缴费记录": the account's payments of the last 30 days as the account server lists them,
// one row each (date and time, amount, channel). Pushed by the "更多" tab of normal accounts.
#include "app/account/RecordListVC.h"

class jiaofeiCell : public RecordListCell {
 public:
  jiaofeiCell();
  std::shared_ptr<ui::Label> label1;  // date, a line break, time
  std::shared_ptr<ui::Label> label2;  // amount in yuan
  std::shared_ptr<ui::Label> label3;  // channel
};

class jiaofeiVC : public RecordListVC {
 public:
  jiaofeiVC();
  std::shared_ptr<ui::TableViewCell> cell_for_row(ui::TableView& table, ui::IndexPath index) override;
};
