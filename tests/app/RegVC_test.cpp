// The registration screen as the login screen opens it, used as a person would on the stepped
// clock, against the account-server simulator on 127.0.0.1; the codes are read from the SMS the
// simulator sends.
#include "app/RegVC.h"

#include <gtest/gtest.h>

#include "app/SavedAccountRecord.h"
#include "app_screen_fixture.h"
#include "platform/uikit/touch.h"

namespace {

using app_test::kNumber;
using nlohmann::json;
using platform::security::CredentialStore;

class MainStandIn : public ui::ViewController {};

class RegVCTest : public app_test::AppScreenFixture {
 protected:
  void SetUp() override {
    AppScreenFixture::SetUp();
    LoginVC::screens.mainViewController = [this] { return main = std::make_shared<MainStandIn>(); };
  }

  // The login screen's register button opens the registration screen.
  std::shared_ptr<RegVC> open() {
    login = load_login_and_wait();
    EXPECT_TRUE(ui::tap(*login->regAccount));
    auto screen = presented_by<RegVC>(*login);
    EXPECT_TRUE(screen);
    return screen;
  }
  // Asks for a code and answers the alert the reply brings.
  static std::string ask_for_code(RegVC& screen) {
    EXPECT_TRUE(ui::tap(*screen.getBut));
    return answer_alert();
  }
  static void fill_in(RegVC& screen, const std::string& code, const std::string& password, const std::string& again) {
    type_into(*screen.codeEdit, code);
    type_into(*screen.passEdit, password);
    type_into(*screen.pass2Edit, again);
  }

  std::shared_ptr<LoginVC> login;
  std::shared_ptr<MainStandIn> main;
};

TEST_F(RegVCTest, ACodeBySmsRegistersTheNumberAndTheLoginScreenTakesItOver) {
  struct Case {
    const char* device;
    std::string number;
    const char* code_path;
    const char* reg_path;
  };
  const std::vector<Case> cases = {
      {"iPhone", "13600000001", "/QVN2013/GetSMSVerCode.jsp", "/QVN2013/Register.jsp"},
      {"KavoroTest", "13600000002", "/QVN60/servletGetCaptcha", "/QVN60/servletReg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    ui::reset_screen_for_testing();
    SavedAccountRecord::remove();  // no remembered login from the case before
    requests_before = server->requests().size();
    platform::Settings::shared().set("device.name", c.device);
    auto screen = open();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->view().subviews().front(), screen->background);
    EXPECT_EQ(screen->background->image.name, "bj1136");
    EXPECT_EQ(screen->getBut->background_image().name, "butbg1");
    EXPECT_EQ(screen->getBut->background_image(ui::ControlState::Highlighted).name, "butbg4");
    EXPECT_EQ(screen->sendBut->background_image().name, "butbg2");
    EXPECT_EQ(screen->sendBut->title_color(ui::ControlState::Highlighted), screen->getBut->title_color());
    EXPECT_EQ(screen->backButton->frame.x, 10);
    EXPECT_EQ(screen->backButton->frame.width, 24);
    EXPECT_EQ(screen->backButton->background_image().name, "btn_back_bg");

    type_into(*screen->telEdit, c.number);
    ASSERT_TRUE(ui::tap(*screen->getBut));
    EXPECT_FALSE(ui::tap(*screen->getBut)) << "the wait cover takes a second tap";
    screen->getButClick();
    EXPECT_EQ(screen->getBut->tag, RegVC::kBusyTag);
    EXPECT_EQ(answer_alert(), "提示/验证码已发送，请注意查收短信/确定");
    ASSERT_EQ(new_requests().size(), 1u) << "one request however often the button is pressed";
    EXPECT_EQ(new_requests()[0].path, c.code_path);
    EXPECT_EQ(new_bodies()[0], (json{{"action", "sdvercode"}, {"banbenhao", "1.0"}, {"fangshi", "19"}, {"zhanghao", c.number}}));
    EXPECT_FALSE(gFirstCaptchaRequest);

    const std::string code = server->last_sms_code(c.number);
    ASSERT_EQ(code.size(), 6u);
    fill_in(*screen, code, "new-pw-1", "new-pw-1");
    ASSERT_TRUE(ui::tap(*screen->sendBut));
    ASSERT_TRUE(wait_for([] { return ui::modal_alert_shown(); }));
    EXPECT_EQ(alerts(), std::vector<std::string>{"提示/注册成功/确定"});
    EXPECT_EQ(new_requests().at(1).path, c.reg_path);
    EXPECT_EQ(new_bodies().at(1), (json{{"action", "reg"}, {"banbenhao", "1.0"}, {"mima", "new-pw-1"}, {"yanzhengma", code},
                                       {"zhanghao", c.number}}));
    // Closed before the hand-over; the message shows over the main interface.
    EXPECT_NE(login->presented(), screen.get());
    ASSERT_TRUE(main);
    EXPECT_TRUE(ui::is_on_screen(main->view()));
    EXPECT_EQ(login->userEdit->text, c.number);
    EXPECT_EQ(login->passEdit->text, "new-pw-1");
    EXPECT_EQ(gUserName, c.number);
    EXPECT_EQ(gPassword, "new-pw-1");
    EXPECT_EQ(gYue, "￥0.50");
    EXPECT_EQ(record_on_disk()["userName"], c.number);
    EXPECT_EQ(CredentialStore::shared().password(), "new-pw-1");
    EXPECT_EQ(server->query("select mima from accounts where zhanghao='" + c.number + "'"),
              std::vector<std::vector<std::string>>{{"new-pw-1"}});
    main.reset();
    step(30);  // the countdown of this screen ends
  }
}

TEST_F(RegVCTest, TheCodeButtonCountsDownThirtySecondsAndKeepsTheClosedScreenUntilThen) {
  auto screen = open();
  type_into(*screen->telEdit, "13600000011");
  EXPECT_EQ(ask_for_code(*screen), "提示/验证码已发送，请注意查收短信/确定");
  step(1.0);
  EXPECT_EQ(screen->getBut->title(), "30秒");
  step(27.0);
  EXPECT_EQ(screen->getBut->title(), "3秒");
  ASSERT_TRUE(ui::tap(*screen->getBut));
  EXPECT_FALSE(ui::modal_alert_shown()) << "nothing happens during the countdown";

  std::weak_ptr<RegVC> closed = screen;
  ASSERT_TRUE(ui::tap(*screen->backButton));
  EXPECT_EQ(login->presented(), nullptr);
  screen.reset();
  step(1.0);
  ASSERT_FALSE(closed.expired()) << "the countdown holds the screen";
  EXPECT_EQ(closed.lock()->getBut->title(), "2秒");
  EXPECT_EQ(closed.lock()->getBut->tag, RegVC::kBusyTag);
  step(1.0);
  EXPECT_TRUE(closed.expired()) << "and lets it go when the count ends";

  // A fresh screen asks again, now as a later request; the countdown ended, the button is usable.
  auto again = std::make_shared<RegVC>();
  login->present(again, false);
  type_into(*again->telEdit, "13600000011");
  EXPECT_EQ(ask_for_code(*again), "提示/验证码已发送，请注意查收短信/确定");
  step(30.0);
  EXPECT_EQ(again->getBut->title(), "点此获取短信");
  EXPECT_EQ(again->getBut->tag, 0);
  const auto bodies = new_bodies();
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[1]["action"], "smsvercode");
  EXPECT_EQ(bodies[1]["fangshi"], "10");
  EXPECT_EQ(requests_before + 2, server->requests().size()) << "the tap during the countdown sent nothing";
}

TEST_F(RegVCTest, RefusalsAndFailuresLeaveTheScreenOpenAndTheButtonUsable) {
  auto screen = open();
  type_into(*screen->telEdit, "13600000021");
  server->set_control({{"result", "fail"}});
  EXPECT_EQ(ask_for_code(*screen), "提示/验证码已发送，请注意查收短信/确定") << "the server's text, whatever the result";
  EXPECT_EQ(screen->getBut->tag, 0);
  EXPECT_TRUE(gFirstCaptchaRequest) << "a refused first request still counts as none";
  server->set_control({{"fail", "no_answer"}, {"hang_seconds", 2}});
  EXPECT_EQ(ask_for_code(*screen), "提示/未连接到服务器！/确定");
  EXPECT_EQ(screen->getBut->tag, 0);
  server->set_control({});
  EXPECT_EQ(ask_for_code(*screen), "提示/验证码已发送，请注意查收短信/确定");
  for (const json& body : new_bodies()) EXPECT_EQ(body["action"], "sdvercode");
  EXPECT_EQ(new_bodies().size(), 3u);

  struct Case {
    const char* what;
    std::string number;
    std::string code;
    std::string alert;
  };
  const std::vector<Case> cases = {
      {"a wrong code", "13600000021", "000000", "提示/验证码错误/确定"},
      {"no code", "13600000021", "", "提示/验证码错误/确定"},
      {"a number already registered", kNumber, "123456", "提示/该号码已注册/确定"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    screen->telEdit->text = c.number;
    screen->codeEdit->text = c.code;
    screen->passEdit->text = screen->pass2Edit->text = "pw-xyz";
    const size_t sent = server->requests().size();
    ASSERT_TRUE(ui::tap(*screen->sendBut));
    EXPECT_EQ(answer_alert(), c.alert);
    EXPECT_EQ(json::parse(server->requests().at(sent).body)["yanzhengma"], c.code) << "sent as typed, even empty";
    EXPECT_EQ(login->presented(), screen.get());
    EXPECT_EQ(main, nullptr);
  }
  server->set_control({{"fail", "no_answer"}, {"hang_seconds", 2}});
  ASSERT_TRUE(ui::tap(*screen->sendBut));
  EXPECT_EQ(answer_alert(), "提示/未连接到服务器！/确定");
  EXPECT_EQ(login->presented(), screen.get());
  EXPECT_FALSE(SavedAccountRecord::exists());
  server->set_control({});
  step(30);
}

TEST_F(RegVCTest, FormChecksComeFirstAndSendNothing) {
  auto screen = open();
  struct Case {
    const char* what;
    std::string number;
    std::string password;
    std::string again;
    bool code_button;
    std::string alert;
  };
  const std::vector<Case> cases = {
      {"code for ten digits", "1360000003", "", "", true, "号码有误/请先输入正确的手机号码！/确定"},
      {"code for no number", "", "", "", true, "号码有误/请先输入正确的手机号码！/确定"},
      {"register ten digits", "1360000003", "pw", "pw", false, "提示/请输入正确的手机号码！/确定"},
      {"no password", "13600000031", "", "", false, "提示/请输入新密码！/确定"},
      {"a trailing blank", "13600000031", "pw-1", "pw-1 ", false, "提示/两次密码输入不一致！/确定"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(ui::tap(*screen->passEdit));
    screen->telEdit->text = c.number;
    screen->passEdit->text = c.password;
    screen->pass2Edit->text = c.again;
    ASSERT_TRUE(ui::tap(c.code_button ? *screen->getBut : *screen->sendBut));
    EXPECT_EQ(answer_alert(), c.alert);
    EXPECT_EQ(screen->getBut->tag, 0);
    if (!c.code_button) {
      EXPECT_FALSE(screen->passEdit->is_first_responder()) << "editing ends first";
    }
  }
  EXPECT_TRUE(new_requests().empty());
}

TEST_F(RegVCTest, FieldsTakeDigitsAndPasswordsUpToTheirLimits) {
  auto screen = open();
  enum Field { Number, Code, Password, Again };
  const std::vector<std::pair<Field, Input>> cases = {
      {Number, {"a twelfth digit", "", false, "136000000419", "13600000041"}},
      {Number, {"a letter in the number", "136", false, "a1", "1361"}},
      {Code, {"a sixth digit but no seventh", "", false, "1234567", "123456"}},
      {Code, {"a letter in the code", "12", true, "3x", "12"}},
      {Code, {"a paste into five digits", "12345", true, "678", "12345678"}},
      {Password, {"sixteen characters", "", false, "abcdefghijklmnopq", "abcdefghijklmnop"}},
      {Again, {"the repeat alike", "abcdefghijklmnop", false, "q", "abcdefghijklmnop"}},
  };
  for (const auto& [which, input] : cases) {
    SCOPED_TRACE(input.what);
    ui::TextField& field = *std::vector{screen->telEdit, screen->codeEdit, screen->passEdit, screen->pass2Edit}[which];
    enter(field, input);
    EXPECT_EQ(field.text, input.after);
    EXPECT_FALSE(field.clears_on_begin_editing);
    EXPECT_TRUE(field.delete_backward());
  }
  ASSERT_TRUE(ui::tap(*screen->codeEdit));
  screen->codeEdit->press_return();
  EXPECT_FALSE(screen->codeEdit->is_first_responder());
  ASSERT_TRUE(ui::tap(*screen->telEdit));
  ASSERT_TRUE(ui::touch_background(*screen));
  EXPECT_FALSE(screen->telEdit->is_first_responder());
}

}  // namespace
