#pragma once
// The contacts tab: the contacts in sections by their initial, with the section index down the
// side, filled from the contacts database (or, when a refresh imported nothing, straight from the
// address book). Tapping a contact calls it through the dial screen and switches to the dial
// tab; "刷 新" imports the address book again; the search field opens the search screen
// (SearchVC2), which hands the chosen contact back here to be called. Main thread only.
//
// The dial screen is the first screen of the first tab of the tab bar controller holding this
// screen; the dial tab comes up through the strip of the tab shell that loaded last
// (mainViewController).
#include <memory>
#include <string>
#include <vector>

#include "app/HandleSQLite.h"
#include "app/keyNav.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/text_field.h"

// A listed contact: a row of the contacts table ("phone", "name", "pinyin", "py", "pinYinIdx"),
// or an entry read from the address book ("phone", "name", and "pinyin" in upper-case letters).
using Contact = ContactRow;

class selectPhoneVC : public keyNav,
                      public ui::TableViewDataSource,
                      public ui::TableViewDelegate,
                      public ui::TextFieldDelegate {
 public:
  // The contacts screen that loaded last; none before. Make it with std::make_shared.
  static std::shared_ptr<selectPhoneVC> shareVC();

  void view_did_load() override;
  // Fills the list from the table while it has no section.
  void view_will_appear(bool animated) override;

  // Fills the list from the contacts table.
  void getTXL2();
  // Fills the list straight from the address book, asking for access as the import does.
  void getTXL();
  // Imports the address book again, behind the wait box, then lists what it gave.
  void reloadButClick();
  // Calls the contact through the dial screen and switches to the dial tab.
  void cmdCall(const Contact& contact);
  static std::string getTel(const std::string& text);
  // Opens the search screen.
  void editbegin();

  // The search field takes no typing: a touch on it opens the search screen.
  bool should_change_characters(ui::TextField&, ui::TextRange, const std::string&) override { return false; }
  bool should_return(ui::TextField& field) override;

  int number_of_sections(ui::TableView&) override { return static_cast<int>(arrayForSectionArray.size()); }
  int number_of_rows(ui::TableView&, int section) override;
  std::shared_ptr<ui::TableViewCell> cell_for_row(ui::TableView& table, ui::IndexPath index) override;
  std::vector<std::string> section_index_titles(ui::TableView&) override { return titleForSectionArray; }
  double height_for_row(ui::TableView&, ui::IndexPath) override { return 54; }
  // The section's title after a blank, on a light band.
  std::shared_ptr<ui::View> view_for_header(ui::TableView& table, int section) override;
  double height_for_header(ui::TableView&, int) override { return 22; }
  void did_select_row(ui::TableView& table, ui::IndexPath index) override;

  std::vector<Contact> tongxun;                          // every listed contact, in list order
  std::vector<std::string> titleForSectionArray;         // one character each; also the index
  std::vector<std::vector<Contact>> arrayForSectionArray;  // parallel to the titles
  std::shared_ptr<ui::TableView> tableView;
  std::shared_ptr<ui::TextField> searchField;
  std::shared_ptr<ui::Button> reloadButton;

 private:
  void emptyLists();
  // Groups tongxun into sections by the first character, upper-cased, of the given key.
  void buildSections(const std::string& key);
  std::shared_ptr<ui::View> makeSearchBar();
};
