#pragma once
// What the two record lists (payments and calls of the last 30 days) share: a yellow column
// header, the table with a footer saying how far back it reaches, and one request 0.3 s after the
// view loads whose list replaces the empty table once. The subclasses name the list and fill its
// rows. A refused or unreadable reply shows nothing; a reply without a list leaves the screen,
// back to the root of its navigation stack.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/keyNav.h"
#include "platform/uikit/table_view.h"

class configAPI;
struct ServerReply;

// A row of a record list: text columns under the header, in the look of the account lists.
class RecordListCell : public ui::TableViewCell {
 protected:
  explicit RecordListCell(std::string reuse_identifier);
  std::shared_ptr<ui::Label> addColumn(double x, double width);
};

class RecordListVC : public keyNav, public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  void view_did_load() override;
  // Sends the list request.
  void loadUI();

  int number_of_rows(ui::TableView&, int) override { return static_cast<int>(tabledata.size()); }
  double height_for_row(ui::TableView&, ui::IndexPath) override { return 44; }

  std::vector<nlohmann::json> tabledata;
  std::shared_ptr<ui::TableView> tableView;

 protected:
  struct ListKind {
    std::string title;
    std::string header;
    std::string action;
    std::string configAPI::*endpoint;
    bool cut_from_replystr;  // else from the whole reply text
    bool line_breaks_to_spaces;
  };
  explicit RecordListVC(ListKind kind) : kind_(std::move(kind)) {}

  // A cell made earlier with the identifier, else a new one of the list's kind, cleared.
  template <class Cell>
  std::shared_ptr<Cell> reusableCell(ui::TableView& table, const std::string& identifier) {
    auto cell = std::dynamic_pointer_cast<Cell>(table.dequeue_reusable_cell(identifier));
    if (!cell) cell = std::make_shared<Cell>();
    cell->background = ui::Color::clear();
    return cell;
  }

 private:
  void replied(const ServerReply& reply);

  const ListKind kind_;
};
