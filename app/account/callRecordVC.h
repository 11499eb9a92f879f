#pragma once
// "最近通话记录": the account's calls of the last 30 days as the account server lists them, one
// row each (called number named from the contacts database, start, duration, charge). Pushed by
// the "更多" tab of normal accounts.
#include <string>

#include "app/account/RecordListVC.h"

class recordCell : public RecordListCell {
 public:
  recordCell();
  std::shared_ptr<ui::Label> label1;  // name, a line break, number; or the number alone
  std::shared_ptr<ui::Label> label2;  // date, a line break, time
  std::shared_ptr<ui::Label> label3;  // duration
  std::shared_ptr<ui::Label> label4;  // charge in yuan
};

class callRecordVC : public RecordListVC {
 public:
  callRecordVC();
  std::shared_ptr<ui::TableViewCell> cell_for_row(ui::TableView& table, ui::IndexPath index) override;

  // The name a called number is shown with: the service's own numbers by their ending, else the
  // first contact with exactly that number; "" when there is none. Looked up for every row
  // filled: the list is short and the query is by exact number.
  static std::string FindPhoneEvent(const std::string& number);
};
