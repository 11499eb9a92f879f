// Where a screen lies under its navigation bar and above its tab bar, and where the bar puts its
// items.
#include <gtest/gtest.h>

#include "platform/uikit/button.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/tab_bar_controller.h"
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

TEST(ScreenLayout, TheBarCentresItsTitleAndKeepsItsButtonsAtTheEnds) {
  reset_screen_for_testing();
  auto root = make<ViewController>();
  auto nav = make<NavigationController>(root);
  key_window().set_root_view_controller(nav);
  auto back = make<Button>(Button::Type::Custom, Rect{0, 0, 27, 23});
  int taps = 0;
  back->add_target(ControlEvent::TouchUpInside, [&](Control&) { ++taps; });
  auto title = make<Label>(Rect{0, 0, 200, 20});
  title->text = "一个很长的标题";
  auto right = make<Button>(Button::Type::Custom, Rect{0, 0, 40, 30});
  root->navigation_item().set_left_view(back);
  root->navigation_item().set_title_view(title);
  root->navigation_item().set_right_view(right);
  EXPECT_EQ(title->frame.x, (320 - 200) / 2);
  EXPECT_EQ(title->frame.y, 12);
  EXPECT_EQ(back->frame.x, 5);
  EXPECT_EQ(right->frame.x, 320 - 5 - 40);
  // The title does not cover the back button, even when it is wide.
  EXPECT_TRUE(tap(*back));
  EXPECT_EQ(taps, 1);
  reset_screen_for_testing();
}

// A tab's screen lies above the tab bar, or over the whole screen when a pushed one hides the bar;
// its stack lays the screen out again when the bar hides or shows.
TEST(ScreenLayout, ATabsScreenLiesAboveTheTabBar) {
  reset_screen_for_testing();
  auto root = make<ViewController>();
  auto nav = std::make_shared<NavigationController>(root);
  nav->navigation_bar().translucent = false;
  auto tabs = std::make_shared<TabBarController>();
  tabs->set_view_controllers({nav});
  key_window().set_root_view_controller(tabs);
  auto frame_of = [](ViewController& screen) {
    const Rect r = screen.view().frame_in_root();
    return std::pair{r.y, r.height};
  };
  EXPECT_EQ(nav->view().frame.height, 519);
  EXPECT_EQ(frame_of(*root), (std::pair{64.0, 455.0}));
  nav->set_navigation_bar_hidden(true, false);
  EXPECT_EQ(frame_of(*root), (std::pair{0.0, 519.0})) << "a hidden bar lets it run under";
  nav->set_navigation_bar_hidden(false, false);
  auto pushed = make<ViewController>();
  pushed->hides_bottom_bar_when_pushed = true;
  nav->push(pushed, false);
  EXPECT_EQ(frame_of(*pushed), (std::pair{64.0, 504.0})) << "no tab bar under it";
  nav->pop(false);
  EXPECT_EQ(frame_of(*root), (std::pair{64.0, 455.0}));
  nav->navigation_bar().translucent = true;
  nav->lay_out_top();
  EXPECT_EQ(frame_of(*root), (std::pair{0.0, 519.0}));
  reset_screen_for_testing();
}

}  // namespace
