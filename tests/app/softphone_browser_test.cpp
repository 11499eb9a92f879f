// The app program as a person uses it: the softphone's page in headless Chromium, a login by hand
// against the account-server simulator, the refusal of a wrong password, the announcement after
// the right one and the dial tab behind it, then the other three tabs and the date-range call list.
// A screenshot of each screen is kept in the build folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "account_server_peer.h"
#include "testing/support/browser.h"
#include "testing/support/files.h"
#include "testing/support/peer_process.h"

namespace {

using nlohmann::json;
using testing_support::Browser;
using testing_support::files_holding;
using testing_support::read_file;
using testing_support::wait_until;

constexpr const char* kNumber = "13912345678";
constexpr const char* kPassword = "pw123456";

class SoftphoneBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(kArtifacts);
    ASSERT_TRUE(server.running()) << server.log();
    const json settings = {{"normalBaseURL", server.base_url_mode0()},
                           {"testBaseURL", server.base_url_mode1()},
                           {"app.documentsPath", home.file("documents")},
                           {"addressbook.path", home.file("none.vcf")},
                           {"accountServer.timeoutSeconds", "5"},
                           // The engine and the network checks stay on this machine.
                           {"engine.localAddress", "127.0.0.1"},
                           {"engine.reachabilityProbeAddress", "127.0.0.1"},
                           {"network.reachability", "wifi"}};
    std::ofstream(home.file("settings.json")) << settings.dump();
    // The program's own folders, and no Secret Service: the password stays in its memory.
    ASSERT_TRUE(softphone.start({"env", "SOFTPHONE_SETTINGS=" + home.file("settings.json"),
                                 "XDG_CONFIG_HOME=" + home.file("config"), "XDG_DATA_HOME=" + home.file("data"),
                                 "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/kavoro-bus", SOFTPHONE_PROGRAM},
                                home.file("softphone.log")));
    static const std::regex printed(R"(open (http://127\.0\.0\.1:\d+/[0-9a-f]{32}/) in a browser)");
    std::smatch match;
    std::string log;
    ASSERT_TRUE(wait_until([&] { return std::regex_search(log = softphone.log(), match, printed); }, 20)) << log;
    address = match[1];
    ASSERT_TRUE(browser.start()) << browser.log();
    ASSERT_TRUE(browser.open(address));
  }
  void TearDown() override {
    browser.stop();
    EXPECT_EQ(softphone.stop(), 0) << "the program ends cleanly on SIGTERM\n" << softphone.log();
  }

  void keep_screenshot(const std::string& name) {
    auto phone = browser.find_css("#phone");
    ASSERT_TRUE(phone);
    EXPECT_TRUE(browser.screenshot(*phone, kArtifacts + "/" + name + ".png")) << name;
  }
  bool alert_says(const std::string& text) { return browser.find_text(text).has_value(); }
  // Whether the page comes to draw a picture from the bundle's file for each part of a file's
  // address, and none as a name in place of a missing file: the program found its bundle.
  bool draws_pictures(const std::vector<std::string>& addresses) {
    return wait_until(
        [&] {
          return browser.run_script(R"(
            const drawn = [...document.querySelectorAll('#screen [style*="bundle/"]')].map((e) => e.style.backgroundImage);
            return !document.querySelector('#screen .named') &&
                   arguments[0].every((address) => drawn.some((url) => url.includes(address)));)",
                                    json::array({addresses})) == true;
        },
        10);
  }
  // The start-up's cover is gone once no element shows its picture.
  bool cover_gone() {
    return wait_until(
        [&] { return browser.run_script("return !document.querySelector('#screen [style*=\"bundle/Default\"]')") == true; },
        10);
  }

  const std::string kArtifacts = SOFTPHONE_ARTIFACT_DIR;
  app_test::AccountServerPeer server{{{"accounts", {{{"zhanghao", kNumber}, {"mima", kPassword}, {"yue", "12.30"}}}}}};
  testing_support::TempDir home{"softphone"};
  testing_support::PeerProcess softphone;
  Browser browser;
  std::string address;
};

TEST_F(SoftphoneBrowserTest, APersonLogsInByHandAndSeesTheDialTab) {
  ASSERT_TRUE(browser.find_text("登录")) << "the login screen is drawn";
  EXPECT_TRUE(draws_pictures({"bundle/bj", "bundle/butbg1", "bundle/butbg2", "bundle/check_yes"}));
  EXPECT_TRUE(cover_gone());
  keep_screenshot("login");

  ASSERT_TRUE(browser.tap_field("请输入手机号码"));
  ASSERT_TRUE(browser.type("139 1234 56789"));
  ASSERT_TRUE(browser.find_text(kNumber)) << "the filter took digits only, eleven of them";
  ASSERT_TRUE(browser.tap_field("请输入密码"));
  ASSERT_TRUE(browser.type("wrongpw1"));
  ASSERT_TRUE(browser.tap_text("登录"));
  ASSERT_TRUE(alert_says("帐号或密码错误")) << "the server's refusal";
  keep_screenshot("login-refused");
  ASSERT_TRUE(browser.tap_text("确定"));

  server.set_control({{"announcement", "欢迎使用Kavoro网络电话"}});
  ASSERT_TRUE(browser.tap_field("\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022"));
  std::string keys;
  for (int i = 0; i < 8; ++i) keys += "\uE003";  // backspace over the wrong password
  ASSERT_TRUE(browser.type(keys + kPassword));
  ASSERT_TRUE(browser.tap_text("登录"));
  ASSERT_TRUE(alert_says("欢迎使用Kavoro网络电话")) << "logged in, the announcement follows";
  keep_screenshot("login-announcement");
  ASSERT_TRUE(browser.tap_text("知道了"));
  ASSERT_TRUE(browser.find_text("最近联系人")) << "the dial tab's title";
  for (const char* strip_label : {"拨号键盘", "通讯录", "帐户充值", "更多"})
    EXPECT_TRUE(browser.find_text(strip_label)) << strip_label;
  // The strip's icons, the bar's buttons and the keypad's keys, whose files the screen names by path.
  EXPECT_TRUE(draws_pictures({"bundle/ye1d", "bundle/ye2", "bundle/ye3", "bundle/ye4", "bundle/titleleft1",
                              "bundle/titleright1", "%2Fj1%402x.png", "%2Fj10%402x.png", "%2Fj12%402x.png"}));
  keep_screenshot("dial-tab");

  // The other tabs, each through its button on the strip, which alone shows its selected picture.
  struct Tab {
    const char* strip_label;
    const char* shown;
    int index;
    const char* screenshot;
  };
  for (const Tab& tab : {Tab{"通讯录", "刷 新", 1, "contacts-tab"}, Tab{"帐户充值", "充值500元", 2, "recharge-tab"},
                         Tab{"更多", "修改登录密码", 3, "more-tab"}}) {
    SCOPED_TRACE(tab.strip_label);
    ASSERT_TRUE(browser.tap_text(tab.strip_label));
    ASSERT_TRUE(browser.find_text(tab.shown));
    std::vector<std::string> strip;
    for (int i = 0; i < 4; ++i) strip.push_back("bundle/ye" + std::to_string(i + 1) + (i == tab.index ? "d\")" : "\")"));
    EXPECT_TRUE(draws_pictures(strip));
    keep_screenshot(tab.screenshot);
  }
  // The date-range call list, which no menu opens, through the page's own offer below the phone.
  auto offer = browser.find_css("#shortcuts button");
  ASSERT_TRUE(offer);
  ASSERT_TRUE(browser.click(*offer));
  ASSERT_TRUE(browser.find_text("选择起止日期"));
  keep_screenshot("date-range");

  int logins = 0;
  for (const auto& request : server.requests())
    if (request.body.find(kNumber) != std::string::npos) ++logins;
  EXPECT_EQ(logins, 2);
  EXPECT_NE(read_file(home.file("config/kavoro/defaults.json")).find(kNumber), std::string::npos)
      << "the saved account record names the number";
  EXPECT_EQ(files_holding(home.path(), kPassword), std::vector<std::string>{}) << "the password is stored nowhere";
  EXPECT_EQ(browser.page_source().find(kPassword), std::string::npos) << "nor shown";
}

// On a system below 5.0 the program shows why on its page for 3 s, then ends by itself, status 0.
TEST(SoftphoneProgram, EndsWithStatus0OnASystemTooOld) {
  testing_support::TempDir home{"softphone"};
  std::ofstream(home.file("settings.json")) << json{{"device.systemVersion", "4.3"}}.dump();
  testing_support::PeerProcess softphone;
  ASSERT_TRUE(softphone.start({"env", "SOFTPHONE_SETTINGS=" + home.file("settings.json"),
                               "XDG_CONFIG_HOME=" + home.file("config"), "XDG_DATA_HOME=" + home.file("data"),
                               SOFTPHONE_PROGRAM},
                              home.file("softphone.log")));
  EXPECT_EQ(softphone.wait(20000), 0) << softphone.log();
  EXPECT_NE(softphone.log().find("open http://127.0.0.1:"), std::string::npos) << "the page was up";
}

}  // namespace
