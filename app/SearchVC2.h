#pragma once
// The contact search, pushed over the contacts tab: the query (at most 14 characters) is matched
// against every value of every contact the contacts tab lists, shortly after each keystroke; the
// chosen contact goes back to the contacts tab through the callback, which calls it. Main thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/selectPhoneVC.h"
#include "platform/foundation/run_loop.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/view_controller.h"

class SearchVC2 : public ui::ViewController,
                  public ui::TextFieldDelegate,
                  public ui::TableViewDataSource,
                  public ui::TableViewDelegate {
 public:
  using Callback = std::function<void(const Contact&)>;

  // The fade from the right that the contacts tab and the search screen show as one gives way
  // to the other.
  static void addFadeTransition(ui::NavigationController& nav);

  const Callback& callback() const { return callback_; }
  void setCallback(Callback callback) { callback_ = std::move(callback); }

  void view_did_load() override;
  void view_will_disappear(bool animated) override;

  // Refuses text beyond 14 characters; every accepted change schedules the search.
  bool should_change_characters(ui::TextField& field, ui::TextRange range, const std::string& replacement) override;
  // Closes the screen.
  bool should_return(ui::TextField& field) override;
  // Schedules the search: 0.1 s after a first keystroke, 0.5 s after the last one while typing fast.
  void editChanged();
  // The contacts of the contacts tab that hold the query in one of their values, each once.
  void guolv();
  void cmdClose(const Contact& contact);

  int number_of_rows(ui::TableView&, int) override { return static_cast<int>(tabledata.size()); }
  std::shared_ptr<ui::TableViewCell> cell_for_row(ui::TableView& table, ui::IndexPath index) override;
  double height_for_row(ui::TableView&, ui::IndexPath) override { return 64; }
  void did_select_row(ui::TableView& table, ui::IndexPath index) override;

  std::shared_ptr<ui::TextField> edit;
  std::vector<Contact> tabledata;
  std::shared_ptr<ui::TableView> tableView;

 private:
  std::shared_ptr<SearchVC2> self() { return std::static_pointer_cast<SearchVC2>(shared_from_this()); }
  Callback callback_;
  platform::RunLoop::TimerId pending_search_ = 0;
};
