#pragma once
// The recharge screens as a logged-in account reaches them: the amount list at the root of its
// tab's navigation stack, the account values as a login left them and a saved record, on the
// stepped clock, against the account-server simulator on 127.0.0.1.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "account_server_peer.h"
#include "app/account/page3VC.h"
#include "app/account_values.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/touch.h"
#include "platform/uikit/window.h"
#include "testing/support/peer_process.h"

namespace recharge_test {

using nlohmann::json;

inline constexpr const char* kNumber = "13912345678";
inline constexpr const char* kPassword = "pw123456";

class RechargeFixture : public ::testing::Test {
 protected:
  static json seed() {
    return {{"accounts", {{{"zhanghao", kNumber}, {"mima", kPassword}, {"yue", "12.30"}}}},
            {"cards",
             {{{"kahao", "12345678901234567890"}, {"mima", "1234567890123456"}, {"mianzhi", "50"}},
              {{"kahao", "8888000011112222"}, {"mima", "own-card"}, {"mianzhi", "30"}}}}};
  }
  static void SetUpTestSuite() { server = new app_test::AccountServerPeer(seed()); }
  static void TearDownTestSuite() { delete server; }

  void SetUp() override {
    ASSERT_TRUE(server->running()) << server->log();
    server->set_control({});
    ::setenv("XDG_CONFIG_HOME", home.file("config").c_str(), 1);
    platform::UserDefaults::reset_standard();
    auto& settings = platform::Settings::shared();
    settings.set("accountServer.timeoutSeconds", "1");
    platform::clock_use_virtual();
    ui::reset_screen_for_testing();
    gUserName = kNumber;
    gPassword = kPassword;
    gYue = "￥12.30";
    gServerMode = 0;
    gBaseURL = server->base_url_mode0();
    gAppVersion = platform::bundle_main().version;
    platform::UserDefaults::standard().set_object("zizao", json{{"userName", kNumber}, {"yue", gYue}});
    requests_before = server->requests().size();
  }
  void TearDown() override {
    step(1.0);  // delayed calls and animations have run
    ui::reset_screen_for_testing();
    platform::clock_use_real();
    platform::UserDefaults::reset_standard();
    for (const char* key : {"accountServer.timeoutSeconds", "device.systemVersion"})
      platform::Settings::shared().remove(key);
    ::unsetenv("XDG_CONFIG_HOME");
  }

  // The recharge tab as the tab shell makes it: the amount list at the root of a navigation stack.
  void showAmountList() {
    amounts = std::make_shared<page3VC>();
    nav = std::make_shared<ui::NavigationController>(amounts);
    ui::key_window().set_root_view_controller(nav);
  }
  // The screen on top of the stack, when it is of that kind.
  template <class Screen>
  Screen* top() const {
    return dynamic_cast<Screen*>(nav->top());
  }

  static void step(double seconds) { platform::RunLoop::main().run_for(seconds); }
  static bool wait_for(const std::function<bool()>& done) { return platform::RunLoop::main().run_until(done, 15); }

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

  // "title/message/button" of each alert shown.
  static std::vector<std::string> alerts() {
    std::vector<std::string> out;
    for (const auto& alert : ui::AlertView::shown())
      out.push_back(alert->title + "/" + alert->message + "/" + alert->button_titles().front());
    return out;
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
  static json savedRecord() { return platform::UserDefaults::standard().object_for_key("zizao"); }

  static inline app_test::AccountServerPeer* server = nullptr;
  testing_support::TempDir home{"recharge"};
  size_t requests_before = 0;
  std::shared_ptr<page3VC> amounts;
  std::shared_ptr<ui::NavigationController> nav;
};

}  // namespace recharge_test
