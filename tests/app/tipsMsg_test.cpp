/*
 * Checks the waiting box on virtual time: a show blocks touches and turns on the network indicator
 * at once, while the box itself appears only after the given delay. The fixture puts a
 * tap-counting button in the key window, so a tap that fails to reach it reveals the cover. Tests
 * move time by stepping the main run loop, then dismiss and look for leftovers.
 */
#include "app/tipsMsg.h"

#include <gtest/gtest.h>

#include "platform/foundation/application.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/uikit/button.h"
#include "platform/uikit/touch.h"
#include "platform/uikit/window.h"

namespace {

class TipsMsgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::clock_use_virtual();
    ui::reset_screen_for_testing();
    button = ui::make<ui::Button>(ui::Button::Type::Custom, ui::Rect{100, 300, 80, 40});
    button->add_target(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { ++taps; });
    ui::key_window().add_subview(button);
  }
  void TearDown() override {
    tipsMsg::dismiss();
    // Runs out builds still pending from a show, at most 1.0 s away here, before the real clock
    // returns.
    platform::RunLoop::main().run_for(1.0);
    platform::clock_use_real();
  }
  static void step(double seconds) { platform::RunLoop::main().run_for(seconds); }
  static bool box_shown() { return ui::find_text(ui::key_window(), "请稍候") != nullptr; }

  std::shared_ptr<ui::Button> button;
  int taps = 0;
};

TEST_F(TipsMsgTest, AWaitShorterThanTheDelayShowsNoBoxButBlocksTouches) {
  tipsMsg::show("请稍候", true, 1.0);
  EXPECT_TRUE(platform::Application::shared().network_activity_indicator_visible());
  step(0.9);
  EXPECT_FALSE(box_shown());
  EXPECT_FALSE(ui::tap(*button)) << "the cover takes every touch";
  EXPECT_EQ(taps, 0);
  tipsMsg::dismiss();
  EXPECT_FALSE(platform::Application::shared().network_activity_indicator_visible());
  EXPECT_TRUE(ui::tap(*button));
  step(1.0);  // the delayed build finds the wait over
  EXPECT_FALSE(box_shown());
  EXPECT_TRUE(ui::tap(*button));
  // Only the two taps after the dismissal count; the covered one never reached the button.
  EXPECT_EQ(taps, 2);
}

TEST_F(TipsMsgTest, ALongerWaitShowsTheBoxAfterTheDelayUntilDismissed) {
  tipsMsg::show("请稍候", true, 1.0);
  step(0.99);
  EXPECT_FALSE(box_shown());
  step(0.01);
  ASSERT_TRUE(box_shown());
  tipsMsg& tips = tipsMsg::sharedManager();
  ASSERT_TRUE(tips.zhong);
  EXPECT_EQ(tips.zhong->frame.width, 120);
  EXPECT_EQ(tips.zhong->frame.height, 88);
  // Centred across a 320-point width: (320 - 120) / 2 = 100.
  EXPECT_EQ(tips.zhong->frame.x, 100);
  EXPECT_EQ(tips.tipsLabel->frame.y, 52);
  EXPECT_EQ(tips.zhong->background, ui::Color::black(0.8));
  step(2.0);
  EXPECT_TRUE(box_shown());
  EXPECT_FALSE(ui::tap(*button));
  tipsMsg::dismiss();
  EXPECT_FALSE(box_shown()) << "the box leaves with the cover";
  EXPECT_TRUE(ui::tap(*button));
  // Touches pass at once, but zhezhao is checked for null only after this further 0.15 s.
  step(0.15);
  EXPECT_EQ(tips.zhezhao, nullptr);
}

TEST_F(TipsMsgTest, AnUnpairedShowLeavesNoStrayCover) {
  tipsMsg::show("加载通讯录…", true, 0.11);
  tipsMsg::show("请稍候", true, 1.0);
  // Past the first delay (0.11) but short of the second (1.0), so a build left over from the first
  // show would be visible now.
  step(0.5);
  EXPECT_EQ(ui::find_text(ui::key_window(), "加载通讯录…"), nullptr);
  tipsMsg::dismiss();
  // One dismissal is enough after two shows; they are not counted.
  EXPECT_TRUE(ui::tap(*button));
  tipsMsg::dismiss();  // while idle: only the indicator
  EXPECT_FALSE(platform::Application::shared().network_activity_indicator_visible());
}

}  // namespace
