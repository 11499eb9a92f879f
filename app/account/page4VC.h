#pragma once
// The "更多" tab of a normal account (server mode 0, not the review account): a menu of the
// account's settings screens; the balance, the records, the tariff and help pages, sharing by
// SMS, feedback, the store's review page, the version check and calls to the service's two own
// lines; and the logout. The tab shell makes it the root of the fourth tab's navigation stack.
// Make it with std::make_shared: it hands itself to timers and replies. Main thread only.
//
// Settings: "appStoreId", "shareProductName", "shareWebAddress" (app_settings.h); the version
// document comes from "normalBaseURL" in either server mode.
#include <memory>
#include <string>
#include <vector>

#include "app/keyNav.h"
#include "platform/uikit/button.h"
#include "platform/uikit/message_compose.h"
#include "platform/uikit/table_view.h"

class page4VC : public keyNav,
                public ui::TableViewDataSource,
                public ui::TableViewDelegate,
                public ui::MessageComposeDelegate {
 public:
  void view_did_load() override;

  int number_of_sections(ui::TableView&) override { return 3; }
  int number_of_rows(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> cell_for_row(ui::TableView& table, ui::IndexPath index) override;
  double height_for_row(ui::TableView&, ui::IndexPath) override { return 44; }
  void did_select_row(ui::TableView& table, ui::IndexPath index) override;

  // The balance query of server mode 0.
  void getYue();
  // Fetches the version document; a newer version opens the app's store page.
  void updateipa();
  // Opens the SMS composer with the text; nothing when the device cannot send text.
  void sendSMS(const std::string& body, const std::vector<std::string>& recipients);
  void message_compose_did_finish(ui::MessageComposeViewController& composer, ui::MessageComposeResult) override;
  // The caller-ID flag as the saved record holds it, after a service call turned it off.
  void reloadTouchuan();
  // Logout: the account is forgotten and a new login screen becomes the window's root.
  void exitClick();

  // "我正在使用" + the product's name + "网络电话，音质超好，资费便宜，" + the service's web address.
  static std::string shareText();

  std::shared_ptr<ui::TableView> tableView;
  std::shared_ptr<ui::Button> exitButton;  // fills the third section's row

 private:
  // A row's title and what choosing it does, by section: 5 rows, 11 rows; the logout is apart.
  struct MenuRow;
  static const std::vector<std::vector<MenuRow>>& menu();
  std::shared_ptr<ui::TableViewCell> exitCell();
  // Pushes a page of the account server's site; the tab bar hides while it is shown.
  void openWebPage(const std::string& title, const std::string& path);
  // A direct call to one of the service's own lines, with the caller ID off for its first 3 s.
  void serviceCall(const std::string& number);
};
