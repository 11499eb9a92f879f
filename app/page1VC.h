#pragma once
// The dial screen, root of the first tab: the keypad with the banner of the typed number above
// it, the contacts whose number or name's keypad digits begin with the typed digits, the recent
// calls while nothing is typed, and the balance button.
//
// Every call of the app passes through allCall: from the call key, a match, a recent call and
// the contacts tab. It puts the local area code in front where one belongs, then by the default
// call mode either asks the account server to call back or opens the in-call screen for a direct
// call, and writes the call into the recent-calls list of the account.
//
// Main thread only; the key tones play one at a time on a queue of their own.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/HandleSQLite.h"
#include "app/keyNav.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/table_view.h"

struct ServerReply;

class page1VC : public keyNav,
                public ui::TableViewDataSource,
                public ui::TableViewDelegate,
                public ui::AlertViewDelegate,
                public ui::ActionSheetDelegate {
 public:
  // The dial screen that loaded last; none before. Make it with std::make_shared.
  static std::shared_ptr<page1VC> sharedManager();
  // Refreshes the balance (after a payment).
  static void getYueQuery();

  void view_did_load() override;
  void view_will_appear(bool animated) override;

  // The call-mode decision for a number and the name to show with it.
  void allCall(const std::string& number, const std::string& name);
  // The call-back request; a number under 4 characters is refused with an alert.
  void huibo(const std::string& number);
  // The balance request, without the wait box.
  void getYue();
  // Shows the keypad when hidden, hides it when shown; nothing before it exists.
  void showClick();
  void createView();
  void freeView();
  // A key of the keypad, by tag: 1 to 9 the digits, 10 call, 11 "0", 12 delete.
  void btnClick(ui::Button& key);
  // A long press on delete clears the number.
  void btnLong(ui::LongPressGestureRecognizer& recognizer);
  // The contacts matching the typed number, into guolv.
  void guolvEvent();
  // The name of the contact with exactly this number; none when there is no such contact.
  std::optional<std::string> findPhone(const std::string& number);
  // Plays the key tone (on the key-tone queue).
  static void sound();
  // Dismisses the alert with its cancel button; none is ignored.
  void dimissAlert(const std::shared_ptr<ui::AlertView>& alert);
  void rightBtnTapped();

  // The recent calls: a new entry at the front ("回拨" when callBack, else "直拨"), stored.
  void saveCall(bool callBack, const std::string& phone, const std::string& name);
  // The left bar button: asks whether to clear the recent calls.
  void leftBtnTapped(ui::Button& button) override;
  void alert_did_dismiss(ui::AlertView& alert, int index) override;

  // The ask sheet's choice: 0 call-back, 1 direct, 2 close.
  void sheet_clicked_button(ui::ActionSheet& sheet, int index) override;

  // Both tables: tableView the recent calls, tableView2 the matches.
  int number_of_rows(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> cell_for_row(ui::TableView& table, ui::IndexPath index) override;
  void commit_editing(ui::TableView& table, ui::EditingStyle style, ui::IndexPath index) override;
  double height_for_row(ui::TableView&, ui::IndexPath) override { return 50; }
  void did_select_row(ui::TableView& table, ui::IndexPath index) override;
  // scrollViewDidEndDecelerating: a flick of the recent calls moves the keypad out of the way.
  void did_end_decelerating(ui::TableView& table) override;

  std::shared_ptr<ui::Label> inputLabel;  // the typed number: digits only, at most 16
  std::shared_ptr<ui::View> telView;      // the banner holding inputLabel, over the navigation bar
  std::shared_ptr<ui::View> clickCenter;  // the keypad; none until first shown
  std::shared_ptr<ui::Button> rightButton;  // the balance button; none for the review account
  std::shared_ptr<ui::TableView> tableView;   // the recent calls
  std::shared_ptr<ui::TableView> tableView2;  // the matches
  nlohmann::json tabledata = nlohmann::json::array();  // the recent-calls entries, newest first
  std::vector<ContactRow> guolv;                       // the matches

 private:
  std::shared_ptr<page1VC> self();
  void addBarButtons();
  void addTables();
  void addBanner();
  std::shared_ptr<ui::Button> keypadKey(int tag, double width);
  void showTyped();
  void clearTyped();
  void showBalance(const std::string& text);
  std::string withAreaCode(const std::string& number) const;
  void callBack(const std::string& number, const std::string& name);
  void directCall(const std::string& number, const std::string& name);
  void smartCall(const std::string& number, const std::string& name);
  void askCallMode(const std::string& number, const std::string& name);
  void callBackReplied(const ServerReply& reply);
  void showForAWhile(const std::string& title, const std::string& message);

  // The recent calls' side of the tables.
  std::shared_ptr<ui::TableViewCell> recentCallCell(ui::TableView& table, const nlohmann::json& entry);
  void redial(ui::TableView& table, ui::IndexPath index);
  void deleteRecentCall(ui::TableView& table, ui::IndexPath index);
  void loadRecentCalls();
  void refreshRecentCalls();
  void showRecentCalls();
  // The matches' side.
  std::shared_ptr<ui::TableViewCell> matchCell(const ContactRow& contact);
  void callMatch(ui::IndexPath index);

  std::shared_ptr<ui::Label> footer_;
};
