/*
 * Checks what keyNav gives the screens derived from it: the back button, the bar colour, the title
 * label and the end of editing on a background touch. Each test starts with a FormScreen as the
 * root of a navigation controller in the key window, then pushes more screens or simulates
 * touches. The checks read the resulting state of the bar and the views.
 */
#include "app/keyNav.h"

#include <gtest/gtest.h>

#include "platform/foundation/settings.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/touch.h"
#include "platform/uikit/window.h"

namespace {

// A minimal screen with one text field. The field sits inside a box and not directly in the
// screen's view, so ending the editing has to reach nested views.
class FormScreen : public keyNav {
 public:
  void view_did_load() override {
    keyNav::view_did_load();
    field = ui::make<ui::TextField>(ui::Rect{20, 100, 280, 30});
    auto box = ui::make<ui::View>(ui::Rect{0, 80, 320, 100});
    box->add_subview(field);
    view().add_subview(box);
  }
  // Null until view_did_load has run, so tests use it only on a screen that is already shown.
  std::shared_ptr<ui::TextField> field;
};

class KeyNavTest : public ::testing::Test {
 protected:
  // The window is reset first, because it is shared and would otherwise still hold the previous
  // test's controllers.
  void SetUp() override {
    ui::reset_screen_for_testing();
    root = std::make_shared<FormScreen>();
    nav = std::make_shared<ui::NavigationController>(root);
    ui::key_window().set_root_view_controller(nav);
  }
  std::shared_ptr<FormScreen> root;
  std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(KeyNavTest, RootHasNoBackButtonPushedScreensHaveOne) {
  EXPECT_EQ(root->leftButton, nullptr);
  EXPECT_FALSE(nav->navigation_bar().translucent);
  auto second = std::make_shared<FormScreen>();
  nav->push(second, true);
  ASSERT_NE(second->leftButton, nullptr);
  EXPECT_EQ(second->leftButton->frame.width, 27);
  EXPECT_EQ(second->leftButton->frame.height, 23);
  EXPECT_EQ(second->leftButton->background_image(), ui::Image::named("btn_back_bg"));
  EXPECT_TRUE(ui::tap(*second->leftButton));
  EXPECT_EQ(nav->top(), root.get());
}

TEST_F(KeyNavTest, BackButtonTaggedOneReturnsToTheRoot) {
  nav->push(std::make_shared<FormScreen>(), false);
  auto third = std::make_shared<FormScreen>();
  nav->push(third, false);
  // The button exists only once the screen has been pushed, so the tag is set afterwards. With tag
  // 1 a tap drops both pushed screens, while an untagged button goes back to the screen before.
  third->leftButton->tag = 1;
  ASSERT_TRUE(ui::tap(*third->leftButton));
  EXPECT_EQ(nav->view_controllers().size(), 1u);
}

TEST_F(KeyNavTest, BarColourBySystemVersion) {
  platform::Settings::shared().set("device.systemVersion", "7.1");
  auto modern = std::make_shared<FormScreen>();
  nav->push(modern, false);
  EXPECT_EQ(nav->navigation_bar().bar_tint_color, ui::Color::rgb(47, 116, 209));
  // Without the setting the device counts as an older system, where the colour goes to tint_color
  // and not bar_tint_color.
  platform::Settings::shared().remove("device.systemVersion");
  auto old_nav = std::make_shared<ui::NavigationController>(std::make_shared<FormScreen>());
  // Asking for the view makes the controller load it, since this one is never put into a window.
  old_nav->view();
  EXPECT_EQ(old_nav->navigation_bar().tint_color, ui::Color::rgb(47, 116, 209));
  EXPECT_TRUE(old_nav->navigation_bar().clips_to_bounds);
}

TEST_F(KeyNavTest, TouchOnTheBackgroundEndsEditingInNestedViews) {
  ASSERT_TRUE(ui::tap(*root->field));
  EXPECT_TRUE(root->field->is_first_responder());
  EXPECT_TRUE(ui::touch_background(*root));
  EXPECT_FALSE(root->field->is_first_responder());
}

TEST_F(KeyNavTest, NavTitleReusesItsLabel) {
  root->setNavTitle("通讯录");
  auto first = root->navigation_item().title_view();
  root->setNavTitle("最近联系人");
  // Same pointer, so the second call changed the text of the existing label.
  EXPECT_EQ(root->navigation_item().title_view(), first);
  auto label = std::dynamic_pointer_cast<ui::Label>(first);
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text, "最近联系人");
  EXPECT_EQ(label->font_size, 16);
  EXPECT_GT(label->frame.width, 0);
  EXPECT_NE(ui::find_text(nav->view(), "最近联系人"), nullptr) << "shown in the bar";
  EXPECT_EQ(keyNav::createImageWithColor(ui::Color::white()), ui::Image::filled(ui::Color::white(), 1, 1));
}

}  // namespace
