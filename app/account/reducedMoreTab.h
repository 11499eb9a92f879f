#pragma once
// What the two reduced "更多" tabs share (the test server's, set4tessekVC, and the review
// account's, set4tmpVC): a list whose first section opens the password change and three call
// settings, and whose second holds the logout button. Each tab adds its own rows after the four,
// and says how a logout returns to the login screen.
#include <memory>
#include <string>
#include <vector>

#include "app/keyNav.h"
#include "platform/uikit/button.h"
#include "platform/uikit/table_view.h"

class reducedMoreTab : public keyNav, public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  void view_did_load() override;

  int number_of_sections(ui::TableView&) override { return 2; }
  int number_of_rows(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> cell_for_row(ui::TableView& table, ui::IndexPath index) override;
  double height_for_row(ui::TableView&, ui::IndexPath) override { return 44; }
  void did_select_row(ui::TableView& table, ui::IndexPath index) override;

  // Logout: the account is forgotten and the login screen shows again.
  void exitClick();

  std::shared_ptr<ui::TableView> tableView;
  std::shared_ptr<ui::Button> exitButton;  // covers the second section's row

 protected:
  // The titles of the tab's own rows after the four settings rows, and what choosing one does.
  virtual std::vector<std::string> ownRows() const { return {}; }
  virtual void ownRowSelected(size_t) {}
  // How this tab's main interface gives way to a login screen.
  virtual void returnToLogin() = 0;

 private:
  std::vector<std::string> rowTitles() const;
  std::shared_ptr<ui::TableViewCell> exitCell();
};
