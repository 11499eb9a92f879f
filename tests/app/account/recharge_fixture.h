#pragma once
// The recharge screens as a logged-in account reaches them: the amount list at the root of the
// third tab's navigation stack, beside the dial pad whose balance a payment refreshes, with the
// account values as a login left them and a saved record, in the world of the dial pad's tests
// (dial_fixture.h).
#include <memory>
#include <string>
#include <vector>

#include "app/account/page3VC.h"
#include "dial_fixture.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/tab_bar_controller.h"

namespace recharge_test {

using nlohmann::json;

using app_test::kNumber;
using app_test::kPassword;
// A China Mobile card of 50 yuan and one of the service's own of 30, each good once.
inline constexpr const char* kMobileCard = "12345678901234567890";
inline constexpr const char* kMobilePassword = "1234567890123456";
inline constexpr const char* kOwnCard = "8888000011112222";
inline constexpr const char* kOwnPassword = "own-card";

class RechargeFixture : public app_test::DialFixture {
 protected:
  // The account and its cards.
  static void SetUpTestSuite() {
    server = new app_test::AccountServerPeer(
        {{"accounts", {{{"zhanghao", kNumber}, {"mima", kPassword}, {"yue", "12.30"}}}},
         {"cards",
          {{{"kahao", kMobileCard}, {"mima", kMobilePassword}, {"mianzhi", "50"}},
           {{"kahao", kOwnCard}, {"mima", kOwnPassword}, {"mianzhi", "30"}}}}});
  }

  // The saved record of the login.
  void SetUp() override {
    DialFixture::SetUp();
    save_record({{"userName", kNumber}, {"yue", gYue}});
  }

  // The tab shell of a login, the dial pad first, then the recharge tab chosen.
  void showAmountList() {
    open_tabs();
    amounts = std::make_shared<page3VC>();
    nav = std::make_shared<ui::NavigationController>(amounts);
    auto shown = tabs->view_controllers();
    shown.push_back(nav);
    tabs->set_view_controllers(shown);
    tabs->set_selected_index(2);
  }
  // The screen on top of the stack, when it is of that kind.
  template <class Screen>
  Screen* top() const {
    return dynamic_cast<Screen*>(nav->top());
  }

  // A person taps the row: only when nothing covers it.
  static void tapRow(ui::TableView& table, int row) {
    auto cell = table.cell_at({0, row});
    ASSERT_TRUE(cell);
    ASSERT_TRUE(ui::reachable(*cell)) << "row " << row;
    ASSERT_TRUE(table.select_row({0, row}));
  }
  // Waits for the request to be answered: an alert, or the screen it opens.
  static bool answered(const std::function<bool()>& opened) {
    return wait_for([&] { return ui::modal_alert_shown() || opened(); });
  }

  // The requests sent since the test began, of one action: path and JSON body.
  struct Sent {
    std::string path;
    json body;
  };
  std::vector<Sent> sent(const std::string& action) const {
    std::vector<Sent> out;
    const auto all = server->requests();
    for (size_t i = requests_before; i < all.size(); ++i) {
      json body = json::parse(all[i].body, nullptr, false);
      if (body.is_object() && body.value("action", "") == action) out.push_back({all[i].path, body});
    }
    return out;
  }

  std::shared_ptr<page3VC> amounts;
  std::shared_ptr<ui::NavigationController> nav;
};

}  // namespace recharge_test
