// The toolbar lays its items across its width and its buttons are tapped as any other.
#include "platform/uikit/toolbar.h"

#include <gtest/gtest.h>

#include "platform/uikit/touch.h"
#include "platform/uikit/window.h"

namespace {

using namespace ui;

TEST(Toolbar, FlexibleSpacesPushButtonsToTheEdgesAndTheirTapsReachTheAction) {
  reset_screen_for_testing();
  auto bar = make<Toolbar>(Rect{0, 300, 320, 44});
  key_window().add_subview(bar);
  int done = 0, cancelled = 0;
  bar->set_items(
      {BarButtonItem::flexibleSpace(), BarButtonItem("完成", BarButtonItem::Style::Done, [&](Control&) { ++done; })});
  const Button& button = *bar->items()[1].button;
  EXPECT_EQ(button.frame.x + button.frame.width, 320 - 12);
  EXPECT_EQ(button.frame.height, 44);
  ASSERT_EQ(find_text(*bar, "完成"), &button);
  EXPECT_TRUE(tap(*find_text(*bar, "完成")));
  EXPECT_EQ(done, 1);

  // New items replace the old ones on the bar; a space between two buttons parts them.
  bar->set_items({BarButtonItem("取消", BarButtonItem::Style::Plain, [&](Control&) { ++cancelled; }),
                  BarButtonItem::flexibleSpace(),
                  BarButtonItem("完成", BarButtonItem::Style::Done, [&](Control&) { ++done; })});
  EXPECT_EQ(bar->subviews().size(), 2u);
  EXPECT_EQ(bar->items()[0].button->frame.x, 12);
  EXPECT_EQ(bar->items()[2].button->frame.x + bar->items()[2].button->frame.width, 320 - 12);
  EXPECT_TRUE(tap(*find_text(*bar, "取消")));
  EXPECT_TRUE(tap(*find_text(*bar, "完成")));
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(done, 2);
  reset_screen_for_testing();
}

}  // namespace
