// The "更多" tabs of the test server and of the review account, in a main interface built as the
// tab shell builds it, after a login by hand against the account-server simulator on 127.0.0.1.
#include <gtest/gtest.h>

#include "app/SavedAccountRecord.h"
#include "app/account/defCallVC.h"
#include "app/account/set4tessekVC.h"
#include "app/account/set4tmpVC.h"
#include "app/account/setSoundVC.h"
#include "app/account/touchuanVC.h"
#include "app/changePassVC.h"
#include "app_screen_fixture.h"
#include "more_tab_shell.h"
#include "platform/foundation/application.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/tab_bar_controller.h"
#include "platform/uikit/touch.h"

namespace {

using app_test::kNumber;
using app_test::kPassword;
using nlohmann::json;
using platform::security::CredentialStore;

class ReducedMoreTabsTest : public app_test::AppScreenFixture {
 protected:
  void SetUp() override {
    AppScreenFixture::SetUp();
    LoginVC::screens.mainViewController = [this] { return build_main_interface(); };
  }

  // The server mode's "更多" tab in the main interface.
  std::shared_ptr<ui::ViewController> build_main_interface() {
    if (gServerMode == 1)
      more = std::make_shared<set4tessekVC>();
    else
      more = std::make_shared<set4tmpVC>();
    return main = app_test::main_interface_around(more);
  }
  ui::NavigationController& more_stack() { return app_test::more_stack(*main); }

  // Logs in by hand on the device and opens the fourth tab.
  void log_in(const char* device) {
    platform::Settings::shared().set("device.name", device);
    login = log_in_by_hand(kNumber, kPassword);
    ASSERT_TRUE(wait_for([&] { return main && ui::is_on_screen(main->view()); }));
    main->set_selected_index(3);
    requests_before = server->requests().size();
  }
  std::vector<std::string> rows(int section) const { return app_test::row_texts(*more->tableView, section); }

  std::shared_ptr<LoginVC> login;
  std::shared_ptr<ui::TabBarController> main;
  std::shared_ptr<reducedMoreTab> more;
};

TEST_F(ReducedMoreTabsTest, TheTestServerTabHasFiveRowsTheShopAndTheVersion) {
  platform::Settings::shared().set("bundle.version", "1.2");
  platform::Settings::shared().set("shopPageURL", "http://127.0.0.1:9/shop/index.html");
  gAppVersion = "1.2";
  log_in("KavoroTest");
  ASSERT_TRUE(std::dynamic_pointer_cast<set4tessekVC>(more));
  EXPECT_EQ(more->view().background, ui::Color::rgb(246, 246, 246));
  EXPECT_EQ(more->tableView->number_of_sections(), 2);
  EXPECT_EQ(rows(0), (std::vector<std::string>{"修改登录密码", "呼叫方式", "去电显号", "按键音", "查询余额"}));
  auto cell = more->tableView->cell_at({0, 4});
  EXPECT_EQ(cell->image_view->image.name, "setico");
  EXPECT_EQ(cell->accessory, ui::CellAccessory::DisclosureIndicator);
  EXPECT_EQ(cell->frame.height, 44);
  auto exit_cell = more->tableView->cell_at({1, 0});
  EXPECT_EQ(exit_cell->accessory, ui::CellAccessory::None);
  EXPECT_TRUE(exit_cell->image_view->image.empty());
  EXPECT_EQ(more->exitButton->title(), "退出当前账户");
  EXPECT_EQ(more->exitButton->background, ui::Color::rgb(202, 25, 25, 0.9));
  EXPECT_EQ(more->exitButton->frame.width, 300);

  auto& tab = static_cast<set4tessekVC&>(*more);
  ASSERT_EQ(more->tableView->footer_view()->frame.height, 100);
  EXPECT_EQ(tab.shopButton->title(), "朗岳商城");
  EXPECT_EQ(tab.shopButton->font_size, 24);
  EXPECT_EQ(tab.versionLabel->text, "朗岳通讯网络电话 V1.2");
  EXPECT_EQ(tab.versionLabel->alignment, ui::TextAlignment::Center);
  ASSERT_TRUE(ui::tap(*tab.shopButton));
  const auto opened = platform::Application::shared().opened_urls();
  ASSERT_FALSE(opened.empty());
  EXPECT_EQ(opened.back(), "http://127.0.0.1:9/shop/index.html");
  EXPECT_TRUE(new_requests().empty()) << "the page opens in the browser, not here";
  platform::Settings::shared().remove("bundle.version");
  platform::Settings::shared().remove("shopPageURL");
}

TEST_F(ReducedMoreTabsTest, TheSettingsRowsPushTheirScreensOnBothTabs) {
  for (const char* device : {"iPhone", "KavoroTest"}) {
    SCOPED_TRACE(device);
    ui::reset_screen_for_testing();
    SavedAccountRecord::remove();
    log_in(device);
    EXPECT_EQ(more->tableView->number_of_rows(0), gServerMode == 1 ? 5 : 4);
    EXPECT_EQ(more->tableView->footer_view() != nullptr, gServerMode == 1) << "only the test server's tab has a footer";
    const std::vector<std::function<bool(ui::ViewController*)>> pushed = {
        [](ui::ViewController* top) { return dynamic_cast<changePassVC*>(top) != nullptr; },
        [](ui::ViewController* top) { return dynamic_cast<defCallVC*>(top) != nullptr; },
        [](ui::ViewController* top) { return dynamic_cast<touchuanVC*>(top) != nullptr; },
        [](ui::ViewController* top) { return dynamic_cast<setSoundVC*>(top) != nullptr; },
    };
    for (int row = 0; row < 4; ++row) {
      SCOPED_TRACE(row);
      ASSERT_TRUE(more->tableView->select_row({0, row}));
      EXPECT_FALSE(more->tableView->cell_at({0, row})->selected);
      ui::ViewController* top = more_stack().top();
      EXPECT_TRUE(pushed[static_cast<size_t>(row)](top));
      EXPECT_EQ(top->view().background, ui::Color::white());
      ASSERT_TRUE(ui::tap(*static_cast<keyNav*>(top)->leftButton));
      EXPECT_EQ(more_stack().top(), more.get());
    }
    EXPECT_TRUE(new_requests().empty());
  }
}

TEST_F(ReducedMoreTabsTest, TheBalanceAlwaysComesFromTheTestServersBalanceEndpoint) {
  log_in("KavoroTest");
  struct Case {
    const char* what;
    bool record;
    json control;
    std::string alert;
    std::string yue;
  };
  const std::vector<Case> cases = {
      {"with a record", true, {}, " 帐户余额/￥12.30/确定", "￥12.30"},
      {"without a record", false, {}, " 帐户余额/￥12.30/确定", "￥12.30"},
      {"refused", true, {{"result", "fail"}}, " 帐户余额/￥12.30/确定", "￥0.10"},
      {"no answer", true, {{"fail", "no_answer"}, {"hang_seconds", 2}}, "提示/未连接到服务器！/确定", "￥0.10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SavedAccountRecord::remove();
    if (c.record) save_record({{"userName", kNumber}, {"yue", "￥0.10"}});
    gYue = "￥0.10";
    server->set_control(c.control);
    requests_before = server->requests().size();
    ASSERT_TRUE(more->tableView->select_row({0, 4}));
    EXPECT_EQ(answer_alert(), c.alert);
    ASSERT_EQ(new_requests().size(), 1u);
    EXPECT_EQ(new_requests()[0].path, "/QVN60/servletGetBalance");
    EXPECT_EQ(new_bodies()[0], (json{{"action", "query"}, {"banbenhao", "1.0"}, {"mima", kPassword}, {"zhanghao", kNumber}}));
    EXPECT_EQ(gYue, c.yue);
    EXPECT_EQ(record_on_disk().is_null() ? "(no record)" : record_on_disk()["yue"], c.record ? c.yue : "(no record)");
  }
  server->set_control({});
}

TEST_F(ReducedMoreTabsTest, LoggingOutOfTheTestServerTabDismissesTheMainInterface) {
  log_in("KavoroTest");
  ASSERT_EQ(login->presented(), main.get());
  gRecentsChanged = true;
  ASSERT_TRUE(ui::tap(*more->exitButton));
  EXPECT_FALSE(SavedAccountRecord::exists());
  EXPECT_TRUE(record_on_disk().is_null());
  EXPECT_EQ(CredentialStore::shared().password(), "");
  EXPECT_EQ(gDefCall, 2);
  EXPECT_FALSE(gRecentsChanged);
  EXPECT_EQ(login->presented(), nullptr);
  EXPECT_EQ(ui::key_window().root_view_controller(), login.get());
  EXPECT_TRUE(ui::is_on_screen(*login->loginButton));

  // The login screen under it takes the next login, which keeps the call mode the logout left.
  ASSERT_TRUE(ui::tap(*login->loginButton));
  ASSERT_TRUE(wait_for([&] { return login->presented() != nullptr; }));
  EXPECT_EQ(record_on_disk()["defCall"], 2);
  EXPECT_EQ(CredentialStore::shared().password(), kPassword);
}

TEST_F(ReducedMoreTabsTest, LoggingOutOfTheReviewTabPutsANewLoginScreenAtTheRoot) {
  log_in("iPhone");
  ASSERT_TRUE(std::dynamic_pointer_cast<set4tmpVC>(more));
  EXPECT_EQ(rows(0), (std::vector<std::string>{"修改登录密码", "呼叫方式", "去电显号", "按键音"}));
  EXPECT_EQ(rows(1), std::vector<std::string>{""});
  EXPECT_EQ(more->tableView->footer_view(), nullptr);
  gRecentsChanged = true;
  ASSERT_TRUE(ui::tap(*more->exitButton));
  EXPECT_FALSE(SavedAccountRecord::exists());
  EXPECT_EQ(CredentialStore::shared().password(), "");
  EXPECT_FALSE(gRecentsChanged);
  auto* fresh = dynamic_cast<LoginVC*>(ui::key_window().root_view_controller());
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh, login.get());
  EXPECT_EQ(LoginVC::sharedManager().get(), fresh);
  EXPECT_EQ(gDefCall, 3) << "the new login screen loaded with server mode 0's default";
  EXPECT_EQ(fresh->userEdit->text, kNumber);
  EXPECT_FALSE(ui::is_on_screen(main->view()));
}

}  // namespace
