// Controls of the screen model as the settings screens use them: the switch, a button's title
// colours by state, and views that outlive their parent.
#include <gtest/gtest.h>

#include "platform/uikit/switch.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/touch.h"
#include "platform/uikit/window.h"

namespace {

using namespace ui;

TEST(Controls, ATapFlipsASwitchAndThenSaysItChangedSettingItFromCodeSaysNothing) {
  reset_screen_for_testing();
  auto toggle = make<Switch>(Rect{100, 100, 51, 31});
  key_window().add_subview(toggle);
  std::vector<bool> heard;
  // The handler reads the state from the control it is given, so heard also proves that the switch
  // flips before it reports: true after the first tap, false after the second.
  toggle->add_target(ControlEvent::ValueChanged, [&](Control& c) { heard.push_back(static_cast<Switch&>(c).on); });
  ASSERT_TRUE(tap(*toggle));
  ASSERT_TRUE(tap(*toggle));
  // The two taps left it off. This assignment turns it on without a third entry in heard, and the
  // refused tap on the disabled switch must then leave it on.
  toggle->on = true;
  EXPECT_EQ(heard, (std::vector<bool>{true, false}));
  toggle->enabled = false;
  EXPECT_FALSE(tap(*toggle));
  EXPECT_TRUE(toggle->on);
  EXPECT_EQ(heard.size(), 2u);
}

TEST(Controls, AButtonWithoutANormalTitleColourKeepsItsTypesOwn) {
  Button custom(Button::Type::Custom);
  custom.set_title_color(Color::rgb(1, 2, 3), ControlState::Highlighted);
  EXPECT_EQ(custom.title_color(), Color::white());
  EXPECT_EQ(custom.title_color(ControlState::Highlighted), Color::rgb(1, 2, 3));
  // Selected was given no colour, so it falls back to the normal one, white for this type, and not
  // to the Highlighted colour set above.
  EXPECT_EQ(custom.title_color(ControlState::Selected), Color::white());
  Button system(Button::Type::System);
  system.set_title_color(Color::black(), ControlState::Disabled);
  EXPECT_EQ(system.title_color(), Color::rgb(0, 122, 255));
}

TEST(Controls, AViewOutlivingItsParentHasNoneAndCanStillLoseTheFocus) {
  reset_screen_for_testing();
  auto field = make<TextField>(Rect{20, 100, 200, 30});
  {
    auto box = make<View>(Rect{0, 0, 320, 200});
    box->add_subview(field);
    key_window().add_subview(box);
    ASSERT_TRUE(tap(*field));
    reset_screen_for_testing();  // the window goes, and the box with it
  }
  EXPECT_EQ(field->superview(), nullptr);
  // The test's own pointer keeps the field alive, and losing the window does not take its focus
  // away.
  EXPECT_TRUE(field->is_first_responder());
  field->remove_from_superview();
  EXPECT_TRUE(field->resign_first_responder());
}

}  // namespace
