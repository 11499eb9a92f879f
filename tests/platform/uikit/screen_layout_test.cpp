// Where a screen lies under a navigation bar, and what a touch on a label reaches.
#include <gtest/gtest.h>

#include "platform/uikit/button.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/touch.h"
#include "platform/uikit/window.h"

namespace {

using namespace ui;

TEST(ScreenLayout, AnOpaqueBarShowsTheScreenBelowItATranslucentOneOverIt) {
  reset_screen_for_testing();
  auto nav = make<NavigationController>(make<ViewController>());
  key_window().set_root_view_controller(nav);
  EXPECT_EQ(nav->top()->view().frame.y, 0);
  nav->navigation_bar().translucent = false;
  auto pushed = make<ViewController>();
  nav->push(pushed, false);
  EXPECT_EQ(pushed->view().frame.y, 64);
  EXPECT_EQ(pushed->view().frame.height, main_screen_bounds().height - 64);
  // Something at the top of the opaque bar's screen can be tapped.
  auto button = make<Button>(Button::Type::Custom, Rect{10, 10, 100, 30});
  pushed->view().add_subview(button);
  EXPECT_TRUE(tap(*button));
  reset_screen_for_testing();
}

TEST(ScreenLayout, ATouchOnALabelReachesWhatLiesUnderIt) {
  reset_screen_for_testing();
  auto button = make<Button>(Button::Type::Custom, Rect{0, 100, 100, 40});
  int taps = 0;
  button->add_target(ControlEvent::TouchUpInside, [&](Control&) { ++taps; });
  auto label = make<Label>(Rect{0, 100, 200, 40});
  label->text = "标题";
  key_window().add_subview(button);
  key_window().add_subview(label);
  EXPECT_TRUE(tap(*button));
  EXPECT_EQ(taps, 1);
  reset_screen_for_testing();
}

}  // namespace
