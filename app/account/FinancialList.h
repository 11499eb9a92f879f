#pragma once
// The call list between two chosen dates: sends "getcalllistt" with the dates and the password
// 0.3 s after it loads and shows the server's "replystr" in an alert, whatever the result; its
// table stays empty. Its back button returns to the root of the navigation stack.
#include <memory>
#include <string>

#include "app/keyNav.h"
#include "platform/uikit/table_view.h"

class FinancialList : public keyNav, public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  void view_did_load() override;
  // Sends the request.
  void loadUI();

  int number_of_rows(ui::TableView&, int) override { return 0; }
  std::shared_ptr<ui::TableViewCell> cell_for_row(ui::TableView&, ui::IndexPath) override { return nullptr; }

  // Set by the pusher before the screen loads, "yyyy-MM-dd".
  std::string date1;
  std::string date2;
  std::shared_ptr<ui::TableView> tableView;
};
