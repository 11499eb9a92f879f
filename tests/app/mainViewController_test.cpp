// The main interface as each login builds it, after a login by hand against the account-server
// simulator on 127.0.0.1: the four tabs by server mode and account, the strip's look, and what a
// tap on the strip does.
#include "app/mainViewController.h"

#include <gtest/gtest.h>

#include "app/SavedAccountRecord.h"
#include "app/account/guanfangVC.h"
#include "app/account/page3VC.h"
#include "app/account/page4VC.h"
#include "app/account/sendMemo.h"
#include "app/account/set4tessekVC.h"
#include "app/account/set4tmpVC.h"
#include "app/page1VC.h"
#include "app/selectPhoneVC.h"
#include "app_screen_fixture.h"
#include "platform/uikit/navigation_controller.h"

namespace {

using app_test::kPassword;

// The normal account of the table below, and a spare number that must match the
// reviewAccountPrefix setting written in SetUp, or its case would not build the review account's
// tabs.
constexpr const char* kNormalNumber = app_test::kNumber;
constexpr const char* kReviewNumber = app_test::kSpareNumbers[0];

// Each instance has the plain type bool(*)(ui::ViewController*), so is<page3VC> can stand in the
// case table as a function pointer. A null screen gives false, and a class derived from Screen
// also passes.
template <class Screen>
bool is(ui::ViewController* screen) {
  return dynamic_cast<Screen*>(screen) != nullptr;
}

class MainInterfaceTest : public app_test::AppScreenFixture {
 protected:
  void SetUp() override {
    AppScreenFixture::SetUp();
    auto& settings = platform::Settings::shared();
    settings.set("reviewAccountPrefix", "137000000");
    settings.set("network.reachability", "wifi");
    // The login screen gets the main interface from this hook. It makes a new shell at each call,
    // so tabs chosen for one account are not reused for the next.
    LoginVC::screens.mainViewController = [] { return std::make_shared<mainViewController>(); };
  }
  void TearDown() override {
    AppScreenFixture::TearDown();
    // Settings is one shared object for the whole test program, so keys left here would reach the
    // tests that run after this one.
    for (const char* key : {"reviewAccountPrefix", "network.reachability"}) platform::Settings::shared().remove(key);
  }

  // Logs in by hand on the device and waits for the main interface.
  std::shared_ptr<mainViewController> log_in(const char* device, const char* number) {
    // The device name has to be stored before the login, because the tabs depend on it:
    // "KavoroTest" gives the test server's tabs, "iPhone" the usual ones.
    platform::Settings::shared().set("device.name", device);
    auto login = log_in_by_hand(number, kPassword);
    // gtest's ASSERT macros need a void function, so a time-out is only recorded here and the
    // result may be null. Callers therefore check the shell with ASSERT_TRUE before using it.
    EXPECT_TRUE(wait_for([] {
      auto shell = mainViewController::sharedManager();
      return shell && ui::is_on_screen(shell->view());
    }));
    step(0.5);  // the dial pad's keypad has come up
    return mainViewController::sharedManager();
  }
  // The cast is unchecked and holds only while every tab's controller is a navigation controller;
  // an index outside the tabs throws from at(). The shell owns what is returned.
  static ui::NavigationController& stack(mainViewController& shell, int index) {
    return static_cast<ui::NavigationController&>(*shell.view_controllers().at(static_cast<size_t>(index)));
  }
  // The first screen of the tab's stack, not the top one, so the answer stays the same when
  // something has been pushed.
  static ui::ViewController* root(mainViewController& shell, int index) {
    return stack(shell, index).view_controllers().front().get();
  }
  // Finds a button by its place among the strip's subviews, not by its tag, so any other subview
  // put before the buttons would shift the index.
  static ui::Button& strip_button(mainViewController& shell, int index) {
    return static_cast<ui::Button&>(*shell.strip()->subviews().at(static_cast<size_t>(index)));
  }
  // A screen without a label as its title view gives "", the same as an empty label; the test
  // server's third tab is expected to give that.
  static std::string title_of(ui::ViewController* screen) {
    auto label = std::dynamic_pointer_cast<ui::Label>(screen->navigation_item().title_view());
    return label ? label->text : "";
  }
};

// The strip reads by the account number alone, whatever the server mode; the tab items and
// titles as each tab has them.
TEST_F(MainInterfaceTest, TheTabsFollowTheServerModeAndTheAccount) {
  struct Case {
    const char* what;
    const char* device;
    const char* number;
    bool (*third)(ui::ViewController*);
    bool (*fourth)(ui::ViewController*);
    const char* third_item;
    const char* third_title;
    const char* strip_label;
    const char* strip_image;
  };
  // The texts are compared exactly, and 账户充值 and 帐户充值 differ in their first character: the normal
  // account has the one on its tab item and title and the other on the strip. Don't make them
  // alike.
  const std::vector<Case> cases = {
      {"a normal account", "iPhone", kNormalNumber, is<page3VC>, is<page4VC>, "账户充值", "账户充值", "帐户充值", "ye3"},
      {"the review account", "iPhone", kReviewNumber, is<sendMemo>, is<set4tmpVC>, "意见反馈", "意见反馈", "意见反馈", "ye"},
      {"the test server", "KavoroTest", kNormalNumber, is<guanfangVC>, is<set4tessekVC>, "帐户充值", "", "帐户充值", "ye3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // log_in waits for a shared shell that is on the screen. The one from the case before must be
    // gone, or the wait could end at once with the old tabs.
    ui::reset_screen_for_testing();
    SavedAccountRecord::remove();  // each login by hand
    auto shell = log_in(c.device, c.number);
    ASSERT_TRUE(shell);
    ASSERT_EQ(shell->view_controllers().size(), 4u);
    EXPECT_TRUE(is<page1VC>(root(*shell, 0)));
    EXPECT_TRUE(is<selectPhoneVC>(root(*shell, 1)));
    EXPECT_TRUE(c.third(root(*shell, 2)));
    EXPECT_TRUE(c.fourth(root(*shell, 3)));
    // Only the test server's case has this screen in the third tab; for the other two the cast
    // gives null and the check is skipped.
    if (auto* cards = dynamic_cast<guanfangVC*>(root(*shell, 2))) {
      EXPECT_EQ(cards->isType(), 4);
    }

    const std::vector<std::string> items = {"拨号键盘", "通讯录", c.third_item, "更多"};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(stack(*shell, i).tab_bar_item.title, items[static_cast<size_t>(i)]);
      // The tab items' images go by position, ye1 to ye4, in every case, even for the review
      // account, whose strip button shows "ye" instead of "ye3".
      EXPECT_EQ(stack(*shell, i).tab_bar_item.image, ui::Image::named("ye" + std::to_string(i + 1)));
      EXPECT_EQ(stack(*shell, i).tab_bar_item.tag, 0);
    }
    EXPECT_EQ(title_of(root(*shell, 0)), "最近联系人");
    EXPECT_EQ(title_of(root(*shell, 2)), c.third_title);
    EXPECT_EQ(title_of(root(*shell, 3)), "系统信息及设置");

    EXPECT_EQ(strip_button(*shell, 2).title(), c.strip_label);
    EXPECT_EQ(strip_button(*shell, 2).image(), ui::Image::named(c.strip_image));
    ASSERT_TRUE(ui::tap(strip_button(*shell, 2)));
    // A marked button's image has a "d" added to its own name: "ye3" becomes "ye3d" and the review
    // account's "ye" becomes "yed".
    EXPECT_EQ(strip_button(*shell, 2).image(), ui::Image::named(std::string(c.strip_image) + "d"));
  }
}

TEST_F(MainInterfaceTest, TheStripCoversTheTabBarInItsColours) {
  for (const char* version : {"6.1", "7.1"}) {
    SCOPED_TRACE(version);
    ui::reset_screen_for_testing();
    SavedAccountRecord::remove();
    // Set before the login, since the shell and its tab bar are built during it. The two versions
    // should differ only in clipping: 6.1 clips the tab bar to its bounds, 7.1 does not.
    platform::Settings::shared().set("device.systemVersion", version);
    auto shell = log_in("iPhone", kNormalNumber);
    ASSERT_TRUE(shell);
    ui::View* strip = shell->strip();
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->superview(), &shell->tab_bar());
    EXPECT_EQ(std::vector<double>({strip->frame.x, strip->frame.y, strip->frame.width, strip->frame.height}),
              std::vector<double>({0, 0, 320, 50}));
    EXPECT_EQ(strip->background, ui::Color::clear());
    EXPECT_EQ(shell->tab_bar().clips_to_bounds, std::string(version) == "6.1");
    ASSERT_EQ(strip->subviews().size(), 4u);
    // The last label starts with a space, unlike the tab item's title 更多.
    const std::vector<std::string> labels = {"拨号键盘", "通讯录", "帐户充值", " 更多"};
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      ui::Button& button = strip_button(*shell, i);
      EXPECT_EQ(button.tag, i);
      // Four buttons of 80 fill the strip's 320: the last starts at 80 * 3 = 240 and ends at 320.
      EXPECT_EQ(std::vector<double>({button.frame.x, button.frame.y, button.frame.width, button.frame.height}),
                std::vector<double>({80.0 * i, 0, 80, 50}));
      EXPECT_EQ(button.title(), labels[static_cast<size_t>(i)]);
      EXPECT_EQ(button.font_size, 10);
      EXPECT_EQ(button.title_edge_insets, (ui::EdgeInsets{33, -20, 0, 0}));
      EXPECT_EQ(button.image_edge_insets, (ui::EdgeInsets{-12, 26, 0, 0}));
      EXPECT_EQ(button.background, ui::Color::rgb(42, 52, 64));
      // The dial tab starts out marked in pure red, which is not the red (202, 25, 25) that a
      // tapped button gets when the tab changes.
      EXPECT_EQ(button.title_color(), i == 0 ? ui::Color::rgb(255, 0, 0) : ui::Color::rgb(240, 240, 240));
      EXPECT_EQ(button.image(), ui::Image::named("ye" + std::to_string(i + 1) + (i == 0 ? "d" : "")));
    }
  }
}

// Another tab: it is chosen, and the tapped button alone is marked, in the tapped colour; the
// selected tab again: the dial tab shows or hides its keypad, another goes back to its first
// screen.
TEST_F(MainInterfaceTest, TappingTheStrip) {
  auto shell = log_in("iPhone", kNormalNumber);
  ASSERT_TRUE(shell);
  auto& dial = static_cast<page1VC&>(*root(*shell, 0));
  ASSERT_TRUE(dial.clickCenter && !dial.clickCenter->hidden) << "the keypad is up";

  ASSERT_TRUE(ui::tap(strip_button(*shell, 0)));
  step(0.5);
  EXPECT_TRUE(dial.clickCenter->hidden) << "the selected dial tab hides its keypad";
  EXPECT_EQ(strip_button(*shell, 0).image(), ui::Image::named("ye1d"));
  EXPECT_EQ(strip_button(*shell, 0).title_color(), ui::Color::rgb(255, 0, 0)) << "no colour changes";
  ASSERT_TRUE(ui::tap(strip_button(*shell, 0)));
  step(0.5);
  EXPECT_FALSE(dial.clickCenter->hidden) << "and shows it again";

  ASSERT_TRUE(ui::tap(strip_button(*shell, 2)));
  EXPECT_EQ(shell->selected_index(), 2);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // After the tap on button 2, button 0 must have lost its starting mark: its image goes from
    // "ye1d" back to "ye1" and its title from red to grey.
    EXPECT_EQ(strip_button(*shell, i).title_color(), i == 2 ? ui::Color::rgb(202, 25, 25) : ui::Color::rgb(240, 240, 240));
    EXPECT_EQ(strip_button(*shell, i).image(), ui::Image::named("ye" + std::to_string(i + 1) + (i == 2 ? "d" : "")));
  }

  // A screen pushed on the recharge tab; the selected tab's button brings its first screen back.
  stack(*shell, 2).push(std::make_shared<keyNav>(), false);
  // Makes sure that the push took place, so that the count of 1 after the tap is the tap's doing.
  ASSERT_EQ(stack(*shell, 2).view_controllers().size(), 2u);
  ASSERT_TRUE(ui::tap(strip_button(*shell, 2)));
  EXPECT_EQ(stack(*shell, 2).view_controllers().size(), 1u);
  EXPECT_EQ(shell->selected_index(), 2);
  EXPECT_EQ(strip_button(*shell, 2).image(), ui::Image::named("ye3d"));
}

}  // namespace
