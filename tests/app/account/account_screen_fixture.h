#pragma once
// The account screens as the "更多" tab pushes them: a navigation stack on the key window under a
// root stand-in, an account logged in against the account-server simulator on 127.0.0.1
// (server_screen_fixture.h), a contacts database of its own, and the stepped clock pinned at
// 2014-05-20 01:30 in the device's time zone, UTC+8 (still the 19th in UTC).
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/account_values.h"
#include "app/tipsMsg.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/settings.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/window.h"
#include "server_screen_fixture.h"

namespace app_test {

inline constexpr int64_t kPinnedWallSeconds = 1'400'520'600;  // 2014-05-19 17:30:00 UTC

class AccountScreenTest : public ServerScreenFixture {
 protected:
  static void SetUpTestSuite() {
    // The payment of 19 April and the call of 21 May lie just outside and just inside the range
    // the record screens ask for.
    const nlohmann::json seed = nlohmann::json::parse(R"({
      "accounts": [{"zhanghao": "13912345678", "mima": "pw123456", "yue": "12.30"}],
      "payments": [
        {"zhanghao": "13912345678", "riqi": "2014-04-19", "shijian": "20:00:00", "jinE": "30", "qudao": "card"},
        {"zhanghao": "13912345678", "riqi": "2014-04-20", "shijian": "08:00:00", "jinE": "20", "qudao": "alipay"},
        {"zhanghao": "13912345678", "riqi": "2014-05-01", "shijian": "09:30:00", "jinE": "50", "qudao": "card"},
        {"zhanghao": "13600000003", "riqi": "2014-05-02", "shijian": "10:00:00", "jinE": "10", "qudao": "card"}],
      "calls": [
        {"zhanghao": "13912345678", "beijiao": "777", "riqishijian": "2014-05-01 09:30:00",
         "shichang": "65", "koufei": "0.20"},
        {"zhanghao": "13912345678", "beijiao": "13912345678", "riqishijian": "2014-05-10 18:05:00",
         "shichang": "120", "koufei": "0.30"},
        {"zhanghao": "13912345678", "beijiao": "02180002", "riqishijian": "2014-05-21 07:00:00",
         "shichang": "30", "koufei": "0.10"}]
    })");
    server = new AccountServerPeer(seed);
  }

  void SetUp() override {
    ServerScreenFixture::SetUp();
    if (HasFatalFailure()) return;
    auto& settings = platform::Settings::shared();
    settings.set("accountServer.timeoutSeconds", "2");
    ::setenv("TZ", "CST-8", 1);
    ::tzset();
    platform::clock_use_virtual();
    platform::clock_set_virtual_wall_seconds(kPinnedWallSeconds);
    ui::reset_screen_for_testing();
    gUserName = kNumber;
    gPassword = kPassword;
    gServerMode = 0;
    gBaseURL = server->base_url_mode0();
    gAppVersion = "1.0";
    root = std::make_shared<ui::ViewController>();
    nav = std::make_shared<ui::NavigationController>(root);
    ui::key_window().set_root_view_controller(nav);
  }

  void TearDown() override {
    step(2);  // delayed requests and animations have run
    ui::reset_screen_for_testing();
    platform::clock_use_real();
    ::unsetenv("TZ");
    ::tzset();
    for (const char* key : {"accountServer.timeoutSeconds", "device.systemVersion"})
      platform::Settings::shared().remove(key);
    ServerScreenFixture::TearDown();
  }

  // As the "更多" tab pushes a screen: animated, then a white background.
  template <class Screen>
  std::shared_ptr<Screen> push(std::shared_ptr<Screen> screen) {
    nav->push(screen, true);
    screen->view().background = ui::Color::white();
    return screen;
  }

  // Waits until the server has had `count` requests since the test began and the screen has
  // taken the last answer (the wait box is gone).
  bool answered(size_t count) {
    return wait_for([&] { return tipsMsg::sharedManager().closeYes && new_requests().size() >= count; });
  }

  std::shared_ptr<ui::ViewController> root;
  std::shared_ptr<ui::NavigationController> nav;
};

}  // namespace app_test
