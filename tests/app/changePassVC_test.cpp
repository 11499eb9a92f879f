// The password change as the "更多" tabs push it, after a login by hand, against the
// account-server simulator on 127.0.0.1.
#include "app/changePassVC.h"

#include <gtest/gtest.h>

#include "app/SavedAccountRecord.h"
#include "app_screen_fixture.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/touch.h"

namespace {

using app_test::kPassword;
using app_test::kSpareNumbers;
using nlohmann::json;
using platform::security::CredentialStore;

// The "更多" tab's stack: the change screen is pushed onto it and returns to its root.
class MoreTabStandIn : public keyNav {};

class ChangePassVCTest : public app_test::AppScreenFixture {
 protected:
  void SetUp() override {
    AppScreenFixture::SetUp();
    LoginVC::screens.mainViewController = [this] {
      return nav = std::make_shared<ui::NavigationController>(std::make_shared<MoreTabStandIn>());
    };
  }

  // Logs in by hand and pushes the change screen.
  std::shared_ptr<changePassVC> log_in_and_open(const std::string& number) {
    login = log_in_by_hand(number, kPassword);
    EXPECT_TRUE(wait_for([&] { return nav && ui::is_on_screen(nav->view()); }));
    requests_before = server->requests().size();
    auto screen = std::make_shared<changePassVC>();
    if (nav) nav->push(screen, true);
    return screen;
  }
  static void fill_in(changePassVC& screen, const std::string& old, const std::string& fresh, const std::string& again) {
    type_into(*screen.pass1, old);
    type_into(*screen.pass2, fresh);
    type_into(*screen.pass3, again);
  }
  // The simulator's account takes this password now.
  static bool server_takes(const std::string& number, const std::string& password) {
    return server->query("select mima from accounts where zhanghao='" + number + "'") ==
           std::vector<std::vector<std::string>>{{password}};
  }

  std::shared_ptr<LoginVC> login;
  std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(ChangePassVCTest, TheNewPasswordGoesEverywhereTheAppKeepsIt) {
  struct Case {
    const char* device;
    const char* number;
    const char* path;
  };
  const std::vector<Case> cases = {
      {"iPhone", kSpareNumbers[0], "/QVN2013/ModifyPswd.jsp"},
      {"KavoroTest", kSpareNumbers[1], "/QVN60/servletModifyPswd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    ui::reset_screen_for_testing();
    SavedAccountRecord::remove();
    platform::Settings::shared().set("device.name", c.device);
    auto screen = log_in_and_open(c.number);
    ASSERT_EQ(nav->top(), screen.get());
    auto title = std::dynamic_pointer_cast<ui::Label>(screen->navigation_item().title_view());
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text, "修改登录密码");
    EXPECT_EQ(screen->sendBut->background_image().name, "butbg2");
    EXPECT_EQ(screen->sendBut->background_image(ui::ControlState::Highlighted).name, "butbg4");
    ASSERT_TRUE(screen->leftButton) << "keyNav's back button";

    fill_in(*screen, kPassword, "fresh-pw-2", "fresh-pw-2");
    ASSERT_TRUE(ui::tap(*screen->sendBut));
    EXPECT_EQ(answer_alert(), "提示/密码修改成功/确定");
    ASSERT_EQ(new_requests().size(), 1u);
    EXPECT_EQ(new_requests()[0].path, c.path);
    EXPECT_EQ(new_bodies()[0], (json{{"action", "modpswd"}, {"banbenhao", "1.0"}, {"jiumima", kPassword},
                                     {"xinmima", "fresh-pw-2"}, {"zhanghao", c.number}}));
    EXPECT_EQ(gPassword, "fresh-pw-2");
    EXPECT_EQ(CredentialStore::shared().password(), "fresh-pw-2");
    EXPECT_FALSE(record_on_disk().dump().find("fresh-pw-2") != std::string::npos) << "never in the record's clear text";
    EXPECT_EQ(login->passEdit->text, "fresh-pw-2");
    EXPECT_EQ(nav->view_controllers().size(), 1u) << "back at the tab's root";
    EXPECT_TRUE(server_takes(c.number, "fresh-pw-2"));

    // The old password no longer passes: the server says so and nothing changes.
    auto again = std::make_shared<changePassVC>();
    nav->push(again, false);
    fill_in(*again, kPassword, "other-pw-3", "other-pw-3");
    ASSERT_TRUE(ui::tap(*again->sendBut));
    EXPECT_EQ(answer_alert(), "提示/原密码错误/确定");
    EXPECT_EQ(gPassword, "fresh-pw-2");
    EXPECT_EQ(CredentialStore::shared().password(), "fresh-pw-2");
    EXPECT_EQ(nav->top(), again.get()) << "a refusal keeps the screen open";
  }
}

TEST_F(ChangePassVCTest, WithoutASavedRecordOnlyTheValueAndTheLoginFieldChange) {
  auto screen = log_in_and_open(kSpareNumbers[2]);
  SavedAccountRecord::remove();
  fill_in(*screen, kPassword, "fresh-pw-4", "fresh-pw-4");
  ASSERT_TRUE(ui::tap(*screen->sendBut));
  EXPECT_EQ(answer_alert(), "提示/密码修改成功/确定");
  EXPECT_EQ(gPassword, "fresh-pw-4");
  EXPECT_EQ(login->passEdit->text, "fresh-pw-4");
  EXPECT_FALSE(SavedAccountRecord::exists());
  EXPECT_EQ(CredentialStore::shared().password(), "") << "nothing written";
}

TEST_F(ChangePassVCTest, ChecksRunInOrderAndFailuresChangeNothing) {
  auto screen = log_in_and_open(kSpareNumbers[3]);
  struct Case {
    const char* what;
    std::string old, fresh, again;
    json control;
    std::string alert;
    size_t sent;
  };
  const std::vector<Case> cases = {
      {"all empty", "", "", "", {}, "提示/请输入原密码，否则无法继续！/确定", 0},
      {"no new password", kPassword, "", "", {}, "提示/请输入新密码！/确定", 0},
      {"a trailing blank", kPassword, "pw-5", "pw-5 ", {}, "提示/两次密码输入不一致！/确定", 0},
      {"a reply that is not JSON", kPassword, "pw-5", "pw-5", {{"fail", "not_json"}}, "提示//确定", 1},
      {"no answer", kPassword, "pw-5", "pw-5", {{"fail", "no_answer"}, {"hang_seconds", 2}}, "提示/未连接到服务器！/确定", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server->set_control(c.control);
    requests_before = server->requests().size();
    for (const auto& field : {screen->pass1, screen->pass2, screen->pass3}) field->text.clear();
    fill_in(*screen, c.old, c.fresh, c.again);
    ASSERT_TRUE(ui::tap(*screen->sendBut));
    EXPECT_EQ(answer_alert(), c.alert);
    EXPECT_EQ(new_requests().size(), c.sent);
    EXPECT_EQ(gPassword, kPassword);
    EXPECT_EQ(CredentialStore::shared().password(), kPassword);
    EXPECT_EQ(nav->top(), screen.get());
  }
  server->set_control({});
  EXPECT_TRUE(server_takes(kSpareNumbers[3], kPassword));
}

TEST_F(ChangePassVCTest, PasswordFieldsStopAtSixteenCharactersOfAnyKind) {
  auto screen = log_in_and_open(app_test::kNumber);
  const std::string fifteen = "abcdefghijklmno";
  for (const auto& field : {screen->pass1, screen->pass2, screen->pass3}) {
    ASSERT_TRUE(ui::tap(*field));
    EXPECT_EQ(field->type(fifteen + "密码"), 16u) << "the sixteenth, not the seventeenth";
    EXPECT_EQ(field->text, fifteen + "密");
    EXPECT_FALSE(field->clears_on_begin_editing);
    EXPECT_TRUE(field->delete_backward());
    EXPECT_TRUE(field->replace({15, 0}, "😀 x")) << "a paste into fifteen is taken whole";
    EXPECT_EQ(field->text, fifteen + "😀 x");
  }
}

}  // namespace
