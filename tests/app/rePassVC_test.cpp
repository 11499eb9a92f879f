// Password retrieval as the login screen opens it, against the account-server simulator on
// 127.0.0.1.
#include "app/rePassVC.h"

#include <gtest/gtest.h>

#include "app_screen_fixture.h"
#include "platform/uikit/touch.h"

namespace {

using app_test::kNumber;
using nlohmann::json;

class RePassVCTest : public app_test::AppScreenFixture {
 protected:
  std::shared_ptr<rePassVC> open() {
    login = load_login_and_wait();
    EXPECT_TRUE(ui::tap(*login->findPass));
    auto screen = presented_by<rePassVC>(*login);
    EXPECT_TRUE(screen);
    return screen;
  }
  std::shared_ptr<LoginVC> login;
};

TEST_F(RePassVCTest, AnElevenDigitNumberIsSentAndTheServersAnswerShownWhateverItSays) {
  struct Case {
    const char* what;
    const char* device;
    std::string number;
    json control;
    std::string alert;
    const char* path;  // none: nothing is sent
  };
  const std::vector<Case> cases = {
      {"ten digits", "iPhone", "1391234567", {}, "提示/请输入正确的手机号码！/确定", nullptr},
      {"a registered number", "iPhone", kNumber, {}, "提示/密码已通过短信发送到您的手机/确定", "/QVN2013/RetrievePSWD.jsp"},
      {"an unknown number", "iPhone", "13500000000", {}, "提示/该号码未注册/确定", "/QVN2013/RetrievePSWD.jsp"},
      {"a reply that is not JSON", "iPhone", kNumber, {{"fail", "not_json"}}, "提示//确定", "/QVN2013/RetrievePSWD.jsp"},
      {"no answer", "iPhone", kNumber, {{"fail", "no_answer"}, {"hang_seconds", 2}}, "提示/未连接到服务器！/确定",
       "/QVN2013/RetrievePSWD.jsp"},
      {"the test server", "KavoroTest", kNumber, {}, "提示/密码已通过短信发送到您的手机/确定", "/QVN60/servletRetrievePswd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui::reset_screen_for_testing();
    platform::Settings::shared().set("device.name", c.device);
    server->set_control(c.control);
    requests_before = server->requests().size();
    auto screen = open();
    ASSERT_TRUE(screen);
    type_into(*screen->telEdit, c.number);
    ASSERT_TRUE(ui::tap(*screen->sendBut));
    EXPECT_FALSE(screen->telEdit->is_first_responder());
    EXPECT_EQ(answer_alert(), c.alert);
    if (c.path) {
      ASSERT_EQ(new_requests().size(), 1u);
      EXPECT_EQ(new_requests()[0].path, c.path);
      EXPECT_EQ(new_bodies()[0], (json{{"action", "getpswd"}, {"banbenhao", "1.0"}, {"zhanghao", c.number}}));
    } else {
      EXPECT_TRUE(new_requests().empty());
    }
    EXPECT_EQ(login->presented(), screen.get()) << "the screen stays open";
  }
}

TEST_F(RePassVCTest, TheScreenLooksItsOwnAndTakesOnlyElevenDigits) {
  platform::Settings::shared().set("device.screenHeight", "480");
  auto screen = open();
  EXPECT_EQ(screen->view().subviews().front(), screen->background);
  EXPECT_EQ(screen->background->image.name, "bj960");
  EXPECT_EQ(screen->background->frame.height, 480);
  EXPECT_EQ(screen->sendBut->background_image().name, "butbg2");
  EXPECT_EQ(screen->sendBut->background_image(ui::ControlState::Highlighted).name, "butbg4");
  EXPECT_EQ(screen->sendBut->title_color(ui::ControlState::Highlighted), screen->sendBut->title_color());

  const std::vector<Input> cases = {
      {"a twelfth digit", "", false, "139123456789", kNumber},
      {"a letter", "139", false, "x", "139"},
      {"a paste into ten digits is taken whole", "1391234567", true, "89", "139123456789"},
  };
  for (const Input& input : cases) {
    SCOPED_TRACE(input.what);
    enter(*screen->telEdit, input);
    EXPECT_EQ(screen->telEdit->text, input.after);
    EXPECT_FALSE(screen->telEdit->clears_on_begin_editing);
  }
  ASSERT_TRUE(ui::touch_background(*screen));
  EXPECT_FALSE(screen->telEdit->is_first_responder());
  ASSERT_TRUE(ui::tap(*screen->backButton));
  EXPECT_EQ(login->presented(), nullptr);
}

}  // namespace
