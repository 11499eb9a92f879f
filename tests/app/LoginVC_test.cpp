// The login screen used as a person would, on the stepped clock, against the account-server
// simulator on 127.0.0.1, with stand-ins for the main interface and the registration and
// password screens that other files build.
#include "app/LoginVC.h"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "app_screen_fixture.h"
#include "app/HandleSQLite.h"
#include "app/SavedAccountRecord.h"
#include "app/account_values.h"
#include "contacts_fixture.h"
#include "platform/foundation/application.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/user_defaults.h"
#include "platform/security/credential_store.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/touch.h"
#include "platform/uikit/window.h"

namespace {

using app_test::kNumber;
using app_test::kPassword;
using nlohmann::json;
using platform::security::CredentialStore;

// The main interface of a login: a plain screen that says what it is.
class MainStandIn : public ui::ViewController {
 public:
  void view_did_load() override {
    auto label = ui::make<ui::Label>(ui::Rect{0, 100, 320, 30});
    label->text = "主界面";
    view().add_subview(label);
  }
};

// The registration screen as the login screen sees it: once the server has registered the
// account it closes itself without animation and hands the number and password over.
class RegStandIn : public ui::ViewController {
 public:
  explicit RegStandIn(LoginVC::RegHandOver hand_over) : callback(std::move(hand_over)) {}
  void registered(const std::string& number, const std::string& password) {
    // Dismissing may drop the last other owner of this screen, and the callback is a member, so a
    // reference is held until the call returns. The screen is dismissed first, so the login screen
    // is uncovered when it receives the account.
    auto keep = std::static_pointer_cast<RegStandIn>(shared_from_this());
    dismiss(false);
    callback(number, password);
  }
  LoginVC::RegHandOver callback;
};

class LoginVCTest : public app_test::AppScreenFixture {
 protected:
  // The base set-up runs first, then the three factories are put in place. Each keeps the screen
  // it makes in a field of the fixture, so a test can reach what the login screen has opened.
  void SetUp() override {
    AppScreenFixture::SetUp();
    LoginVC::screens.mainViewController = [this] {
      ++mains_made;
      return last_main = std::make_shared<MainStandIn>();
    };
    LoginVC::screens.regVC = [this](LoginVC::RegHandOver hand_over) {
      return reg = std::make_shared<RegStandIn>(std::move(hand_over));
    };
    LoginVC::screens.rePassVC = [this] { return re_pass = std::make_shared<ui::ViewController>(); };
  }

  // True for a login in server mode 0, where the main interface replaces the root. In mode 1 it is
  // presented over the login screen, so this stays false there.
  static bool main_is_root() { return dynamic_cast<MainStandIn*>(ui::key_window().root_view_controller()) != nullptr; }

  // Counts each main interface made, so a second opening shows even though last_main holds only
  // the newest.
  int mains_made = 0;
  std::shared_ptr<MainStandIn> last_main;
  // Null until the login screen asks for the screen in question.
  std::shared_ptr<RegStandIn> reg;
  std::shared_ptr<ui::ViewController> re_pass;
};

TEST_F(LoginVCTest, FirstStartPicksTheServerByTheDeviceNameAndTheScreenBySize) {
  struct Case {
    const char* device;
    const char* screen_height;
    int mode;
    std::string base_url;
    int def_call;
    const char* touchuan;
    const char* background;
    const char* splash;
  };
  // The order matters: the second case moves the process to mode 1, and the third shows that an
  // ordinary device name does not move it back. The name is matched without regard to case, as
  // "kavoroTEST" here and "KavoroTest" in a later test both select mode 1.
  const std::vector<Case> cases = {
      {"iPhone", "568", 0, server->base_url_mode0(), 3, "0", "bj1136", "Default-568h@2x"},
      {"kavoroTEST", "480", 1, server->base_url_mode1(), 2, "1", "bj960", "Default@2x"},
      // Once on the test server, the process stays there whatever the device says.
      {"iPhone", "568", 1, server->base_url_mode1(), 2, "1", "bj1136", "Default-568h@2x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    // Cleared so that the value checked below can only come from this load.
    gTouchuan.clear();
    platform::Settings::shared().set("device.name", c.device);
    platform::Settings::shared().set("device.screenHeight", c.screen_height);
    auto screen = load_login_screen();
    EXPECT_EQ(gServerMode, c.mode);
    EXPECT_EQ(gBaseURL, c.base_url);
    EXPECT_EQ(gDefCall, c.def_call);
    EXPECT_EQ(gTouchuan, c.touchuan);
    EXPECT_FALSE(gSound);
    EXPECT_TRUE(gFirstCaptchaRequest);
    EXPECT_EQ(screen->userEdit->text, "");
    EXPECT_EQ(LoginVC::sharedManager(), screen);
    EXPECT_EQ(screen->view().subviews().front(), screen->background) << "behind everything";
    EXPECT_EQ(screen->background->image.name, c.background);
    EXPECT_EQ(screen->background->frame.height, std::atof(c.screen_height));
    ASSERT_TRUE(screen->zhezhao);
    EXPECT_EQ(screen->view().subviews().back(), screen->zhezhao) << "on top of everything";
    EXPECT_EQ(screen->zhezhao->image.name, c.splash);
    // Turned off so that the next round's check proves that loading turns it on again, rather than
    // reading the value left by this round.
    gFirstCaptchaRequest = false;
  }
  auto& screen = *loaded.front();
  EXPECT_EQ(screen.regAccount->background_image().name, "butbg1");
  EXPECT_EQ(screen.regAccount->background_image(ui::ControlState::Highlighted).name, "butbg4");
  EXPECT_EQ(screen.loginButton->background_image().name, "butbg2");
  EXPECT_EQ(screen.loginButton->background_image(ui::ControlState::Highlighted).name, "butbg4");
  EXPECT_EQ(screen.loginButton->title_color(ui::ControlState::Highlighted), screen.regAccount->title_color());
  EXPECT_EQ(new_requests().size(), 0u) << "nothing is asked without a record";
}

TEST_F(LoginVCTest, TheSplashCoverStaysHalfASecondThenFadesForHalfASecond) {
  auto screen = load_login_screen();
  auto cover = screen->zhezhao;
  step(0.49);
  EXPECT_EQ(cover->alpha, 1.0);
  // The clock now stands at 0.5 s. Alpha takes its final value as soon as the fade starts, so it
  // cannot tell when the fade has ended; the cover's superview does, and it is dropped at 1.0 s.
  step(0.01);
  EXPECT_EQ(cover->alpha, 0.0) << "fading";
  EXPECT_EQ(cover->superview(), &screen->view());
  step(0.49);
  EXPECT_EQ(cover->superview(), &screen->view());
  step(0.01);
  EXPECT_EQ(cover->superview(), nullptr);
  EXPECT_EQ(screen->zhezhao, nullptr);
}

TEST_F(LoginVCTest, ContactsAreImportedInTheBackgroundAtEachLoadWhileTheTableIsEmpty) {
  use_address_book(std::string(SOFTPHONE_SOURCE_DIR) + "/tests/app/fixtures/contacts.vcf");
  auto first = load_login_screen();
  // The import runs on another thread in real time, which the stepped clock does not move, so the
  // test waits on its future, for at most 15 seconds.
  ASSERT_EQ(first->contactsImport().wait_for(std::chrono::seconds(15)), std::future_status::ready);
  EXPECT_EQ(HandleSQLite().allContactsQuery().size(), 7u);

  std::ofstream(dir.file("one.vcf")) << "BEGIN:VCARD\nVERSION:3.0\nN:张;三;;;\nTEL:13800000001\nEND:VCARD\n";
  // The new book has a single contact. The table still holds seven rows, so this load imports
  // nothing from it and the count stays at seven.
  use_address_book(dir.file("one.vcf"));
  load_login_screen()->contactsImport().wait();
  EXPECT_EQ(HandleSQLite().allContactsQuery().size(), 7u) << "a filled table is kept";

  // Emptying the table is what lets the next load import again, this time from the one-contact
  // book.
  HandleSQLite().DelNo();
  load_login_screen()->contactsImport().wait();
  EXPECT_EQ(HandleSQLite().nameByNumberQuery("13800000001"), "张三");
}

TEST_F(LoginVCTest, ALoginByHandFillsTheValuesRewritesTheRecordAndStoresThePassword) {
  // An earlier record: blanks in the number, settings of its own, no "defCall", not remembered.
  save_record({{"userName", "139 1234 5678"}, {"yue", "￥1.00"}, {"jizhu", false}, {"touchuan", "1"},
               {"quhao", "0755"}, {"sound", false}});
  auto screen = load_login_and_wait();
  EXPECT_EQ(gDefCall, 0) << "a record without defCall means call-back";
  EXPECT_EQ(gQuhao, "0755");
  EXPECT_EQ(gTouchuan, "1");
  EXPECT_EQ(screen->userEdit->text, "139 1234 5678");
  EXPECT_EQ(screen->rememberPass->tag, 1) << "the check box keeps its own start, whatever jizhu says";
  EXPECT_EQ(screen->rememberPass->image().name, "check_yes");
  // The box starts checked, with tag 1, so one tap unchecks it. This is why the record written
  // after the login has "jizhu" false.
  ASSERT_TRUE(ui::tap(*screen->rememberPass));
  EXPECT_EQ(screen->rememberPass->image().name, "check_no");
  EXPECT_EQ(screen->rememberPass->tag, 0);

  ASSERT_TRUE(ui::tap(*screen->passEdit));
  screen->passEdit->type(kPassword);
  ASSERT_TRUE(ui::tap(*screen->loginButton));
  // The number is cleaned in the field itself: "139 1234 5678" becomes the eleven digits that are
  // then sent and saved.
  EXPECT_EQ(screen->userEdit->text, kNumber) << "shown without the blanks";
  EXPECT_FALSE(screen->passEdit->is_first_responder());
  EXPECT_TRUE(platform::Application::shared().network_activity_indicator_visible()) << "the wait box is up";
  ASSERT_TRUE(wait_for([&] { return main_is_root(); }));

  const auto sent = new_requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].path, "/QVN2013/LoginCheck.jsp");
  EXPECT_EQ(json::parse(sent[0].body)["zhanghao"], kNumber);
  EXPECT_EQ(gUserName, kNumber);
  EXPECT_EQ(gPassword, kPassword);
  EXPECT_EQ(gYue, "￥12.30");
  // The record is written anew, not merged with the old one: "quhao" is gone, and "sound" and
  // "touchuan" take their defaults. "defCall" is 0 because that value was set when the old record
  // was loaded. The globals checked next keep what the load gave them, so record and memory differ
  // until the next load.
  EXPECT_EQ(record_on_disk(), (json{{"userName", kNumber}, {"yue", "￥12.30"}, {"jizhu", false}, {"touchuan", "0"},
                                    {"sound", true}, {"defCall", 0}}))
      << "quhao dropped, sound on, touchuan the mode's default";
  EXPECT_EQ(gQuhao, "0755") << "kept until the next load";
  EXPECT_EQ(gTouchuan, "1");
  EXPECT_FALSE(gSound);
  EXPECT_EQ(CredentialStore::shared().password(), kPassword) << "stored whatever the check box says";
  EXPECT_EQ(mains_made, 1);
  EXPECT_TRUE(alerts().empty());

  // The window let go of the login screen; once its timers are done nothing holds it.
  screen->contactsImport().wait();
  // The local pointer and the fixture's list are the test's own references. The step then runs the
  // splash timers to their end at 1.0 s. sharedManager giving null afterwards shows that it does
  // not own the screen.
  screen.reset();
  loaded.clear();
  step(1.0);
  EXPECT_EQ(LoginVC::sharedManager(), nullptr);
}

TEST_F(LoginVCTest, ALoginInTestModeFlipsTheMainInterfaceOverTheLoginScreen) {
  platform::Settings::shared().set("device.name", "KavoroTest");
  auto screen = load_login_and_wait();
  fill_in_login(*screen, kNumber, kPassword);
  ASSERT_TRUE(ui::tap(*screen->loginButton));
  // In this mode the root never changes, so the wait is for a presented screen and not for
  // main_is_root.
  ASSERT_TRUE(wait_for([&] { return screen->presented() != nullptr; }));
  EXPECT_EQ(screen->presented(), last_main.get());
  EXPECT_EQ(last_main->modal_transition, ui::ModalTransition::FlipHorizontal);
  EXPECT_EQ(ui::key_window().root_view_controller(), screen.get()) << "the login screen stays under it";
  EXPECT_EQ(new_requests().at(0).path, "/QVN60/servletLoginCheck");
  // The defaults of mode 1 are saved, "1" and 2, where a fresh start in mode 0 has "0" and 3.
  EXPECT_EQ(record_on_disk()["touchuan"], "1");
  EXPECT_EQ(record_on_disk()["defCall"], 2);
  EXPECT_EQ(record_on_disk()["jizhu"], true);
}

TEST_F(LoginVCTest, ARefusedOrUnansweredLoginChangesNothing) {
  struct Case {
    const char* what;
    std::string number;
    std::string password;
    json control;
    std::string alert;
    size_t sent;
  };
  // The first two are refused by the screen itself, so no request goes out. In the last, the
  // server holds the connection for 2 seconds, longer than the client waits, so the login ends by
  // its time-out.
  const std::vector<Case> cases = {
      {"ten digits", "1391234567", kPassword, {}, "提示/请输入正确的手机号码！/确定", 0},
      {"no password", kNumber, "", {}, "提示/请输入密码！/确定", 0},
      {"wrong password", kNumber, "wrong-pw", {}, "提示/帐号或密码错误/确定", 1},
      {"no answer", kNumber, kPassword, {{"fail", "no_answer"}, {"hang_seconds", 2}}, "提示/未连接到服务器！/确定", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui::reset_screen_for_testing();
    server->set_control(c.control);
    // Moves the starting point of new_requests, so that only this round's requests are counted.
    requests_before = server->requests().size();
    auto screen = load_login_and_wait();
    fill_in_login(*screen, c.number, c.password);
    ASSERT_TRUE(ui::tap(*screen->loginButton));
    ASSERT_TRUE(wait_for([] { return ui::modal_alert_shown(); }));
    EXPECT_EQ(alerts(), std::vector<std::string>{c.alert});
    EXPECT_EQ(new_requests().size(), c.sent);
    // The values are not reset between rounds, so a change made by any refused login would also
    // show in the rounds after it.
    EXPECT_EQ(gUserName, "");
    EXPECT_EQ(gPassword, "");
    EXPECT_EQ(gYue, "");
    EXPECT_FALSE(SavedAccountRecord::exists());
    EXPECT_EQ(CredentialStore::shared().password(), "");
    EXPECT_EQ(mains_made, 0);
    EXPECT_EQ(ui::key_window().root_view_controller(), screen.get());
  }
}

TEST_F(LoginVCTest, TheAnnouncementFollowsARefusalAndASuccess) {
  server->set_control({{"announcement", "今晚系统维护"}});
  auto screen = load_login_and_wait();
  fill_in_login(*screen, kNumber, "wrong-pw");
  ASSERT_TRUE(ui::tap(*screen->loginButton));
  // Both alerts have to be up before they are compared, so the wait is for two and not just for
  // any.
  ASSERT_TRUE(wait_for([] { return ui::AlertView::shown().size() == 2; }));
  EXPECT_EQ(alerts(), (std::vector<std::string>{"提示/帐号或密码错误/确定", "系统公告/今晚系统维护/知道了"}));
  // The announcement lies on top, so it is closed first; back() then gives the refusal under it.
  // With both gone, the later wait for an alert can only be met by a new one.
  ASSERT_TRUE(ui::AlertView::shown().back()->tap_button("知道了"));
  ASSERT_TRUE(ui::AlertView::shown().back()->tap_button("确定"));

  ASSERT_TRUE(ui::tap(*screen->passEdit));
  screen->passEdit->delete_backward();  // the field does not clear itself once edited
  EXPECT_EQ(screen->passEdit->text, "wrong-p");
  // delete_backward returns false once the field is empty, which ends the loop.
  while (screen->passEdit->delete_backward()) {
  }
  screen->passEdit->type(kPassword);
  ASSERT_TRUE(ui::tap(*screen->loginButton));
  ASSERT_TRUE(wait_for([] { return ui::modal_alert_shown(); }));
  EXPECT_TRUE(main_is_root());
  EXPECT_EQ(alerts(), std::vector<std::string>{"系统公告/今晚系统维护/知道了"});
}

TEST_F(LoginVCTest, ARememberedLoginOpensTheMainInterfaceAndAsksOnlyForTheAnnouncement) {
  struct Case {
    const char* what;
    std::string stored;   // in the credential store
    std::string earlier;  // the "password" of a record of an earlier version
    json control;
    bool opens;
    std::vector<std::string> alerts;
  };
  // Six characters is the shortest stored password that opens the main interface: "pw1234" does,
  // "pw123" does not. The server has no say in it, as the cases with an outdated password and with
  // no answer open as well.
  const std::vector<Case> cases = {
      {"six characters", "pw1234", "", {{"announcement", "欢迎使用"}}, true, {"系统公告/欢迎使用/知道了"}},
      {"a password the server no longer takes", "old-pw99", "", {}, true, {}},
      {"the earlier record's password", "", "pw-earlier", {{"announcement", "公告"}}, true, {"系统公告/公告/知道了"}},
      {"no answer is silent", "pw1234", "", {{"fail", "no_answer"}, {"hang_seconds", 2}}, true, {}},
      {"five characters", "pw123", "", {}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui::reset_screen_for_testing();
    // Gives the globals the values of a new process, so that what is checked after the load comes
    // from this round's record and credential store.
    fresh_process_values();
    mains_made = 0;
    server->set_control(c.control);
    requests_before = server->requests().size();
    json record = {{"userName", kNumber}, {"yue", "￥8.00"}, {"jizhu", true}, {"touchuan", "0"}, {"sound", true},
                   {"defCall", 1}};
    if (!c.earlier.empty()) record["password"] = c.earlier;
    save_record(record);
    // The password of the round before is removed first; otherwise the case with an empty store
    // would find that one instead of the record's.
    CredentialStore::shared().remove_password();
    if (!c.stored.empty()) CredentialStore::shared().set_password(c.stored);
    // The password expected everywhere below: the stored one, or the record's when the store is
    // empty.
    const std::string password = c.stored.empty() ? c.earlier : c.stored;

    auto screen = load_login_screen();
    EXPECT_EQ(gPassword, password);
    EXPECT_EQ(screen->passEdit->text, password);
    EXPECT_EQ(gYue, "￥8.00");
    EXPECT_EQ(gDefCall, 1);
    EXPECT_TRUE(gSound);
    // A hundredth of a second is enough: the main interface opens without waiting for the splash
    // to fade or for the server to answer.
    step(0.01);
    EXPECT_EQ(main_is_root(), c.opens);
    EXPECT_EQ(mains_made, c.opens ? 1 : 0);
    step(0.49);
    EXPECT_FALSE(platform::Application::shared().network_activity_indicator_visible()) << "no wait box";
    if (c.opens) {
      ASSERT_TRUE(wait_for([&] { return !new_requests().empty(); }));
      const auto sent = new_requests();
      ASSERT_EQ(sent.size(), 1u);
      // The single request still carries the password, although its answer does not decide whether
      // the screen opens.
      EXPECT_EQ(json::parse(sent[0].body)["mima"], password);
      if (c.alerts.empty())  // the reply, or the failure after the 1 s time-out, comes and goes unseen
        platform::RunLoop::main().run_until([] { return false; }, 1.5);
      else
        ASSERT_TRUE(wait_for([] { return ui::modal_alert_shown(); }));
    }
    // With the five-character password the login screen stays and nothing is sent at all.
    EXPECT_EQ(new_requests().size(), c.opens ? 1u : 0u);
    EXPECT_EQ(alerts(), c.alerts);
    EXPECT_EQ(gPassword, password) << "nothing else changes";
    // The password of an earlier record moves over: after the load it is in the credential store
    // and no longer in the file. "pw-earlier" passes both checks this way.
    EXPECT_FALSE(record_on_disk().contains("password"));
    EXPECT_EQ(CredentialStore::shared().password(), password);
  }
}

TEST_F(LoginVCTest, PasswordRetrievalOpensAndARegistrationHandsItsAccountOver) {
  auto screen = load_login_and_wait();
  ASSERT_TRUE(ui::tap(*screen->findPass));
  ASSERT_TRUE(re_pass);
  EXPECT_EQ(screen->presented(), re_pass.get());
  // The retrieval screen has to go first, since it covers the button tapped next.
  re_pass->dismiss(true);

  // Puts the focus in the number field, so that the check after the next tap proves that opening
  // the registration takes it away.
  ASSERT_TRUE(ui::tap(*screen->userEdit));
  ASSERT_TRUE(ui::tap(*screen->regAccount));
  EXPECT_FALSE(screen->userEdit->is_first_responder());
  ASSERT_TRUE(reg);
  EXPECT_EQ(screen->presented(), reg.get());
  // The hand-over does all its work within this call: no clock step or wait follows before the
  // checks. The account needs no login request, and the record gets the defaults of mode 0, with
  // "defCall" 3.
  reg->registered("13600000003", "new-pw-66");
  EXPECT_EQ(screen->userEdit->text, "13600000003");
  EXPECT_EQ(screen->passEdit->text, "new-pw-66");
  EXPECT_EQ(gUserName, "13600000003");
  EXPECT_EQ(gPassword, "new-pw-66");
  EXPECT_EQ(gYue, "￥0.50");
  EXPECT_EQ(record_on_disk(), (json{{"userName", "13600000003"}, {"yue", "￥0.50"}, {"jizhu", true}, {"touchuan", "0"},
                                    {"sound", true}, {"defCall", 3}}));
  EXPECT_EQ(CredentialStore::shared().password(), "new-pw-66");
  EXPECT_TRUE(main_is_root());
  EXPECT_EQ(new_requests().size(), 0u);
}

TEST_F(LoginVCTest, FiltersTakeTypedAndPastedInputByTheLengthBeforeTheChange) {
  auto screen = load_login_and_wait();
  enum Field { Number, Password };
  const std::string fifteen = "abcdefghijklmno";
  // Each case gives the text before, whether the input is pasted, the input and the text after.
  // Typed characters are judged one by one: from "139a1234 56789012" the letter and the blank are
  // refused, and so is everything after the eleventh digit. A paste is judged as a whole by the
  // length before it, so "8888" after ten digits gives fourteen, and four characters after fifteen
  // pass the limit of sixteen.
  const std::vector<std::pair<Field, Input>> cases = {
      {Number, {"digits stop at eleven", "", false, "139a1234 56789012", kNumber}},
      {Number, {"a paste into ten digits is taken whole", "1391234567", true, "8888", "13912345678888"}},
      {Number, {"nothing more after eleven", kNumber, true, "1", kNumber}},
      {Number, {"a paste holding a letter", "139", true, "12a4", "139"}},
      {Number, {"a paste holding a blank", "", true, "139 1234 5678", ""}},
      {Number, {"a Chinese digit", "", false, "一", ""}},
      {Password, {"password stops at sixteen", "", false, fifteen + "pq秘", fifteen + "p"}},
      {Password, {"a paste into fifteen characters", fifteen, true, "密码😀x", fifteen + "密码😀x"}},
      {Password, {"nothing more after sixteen", fifteen + "p", true, "q", fifteen + "p"}},
  };
  for (const auto& [which, input] : cases) {
    SCOPED_TRACE(input.what);
    // Both kinds of case share one loop; the enum picks the field, and with it the filter, that
    // the input goes to.
    ui::TextField& field = which == Number ? *screen->userEdit : *screen->passEdit;
    enter(field, input);
    EXPECT_EQ(field.text, input.after);
    EXPECT_FALSE(field.clears_on_begin_editing);
    if (!field.text.empty()) {
      // Holds for a field past its limit too, such as the one with fourteen digits, so a user can
      // always shorten it.
      EXPECT_TRUE(field.delete_backward()) << "deleting is always allowed";
    }
  }
  ASSERT_TRUE(ui::tap(*screen->userEdit));
  // The number field gives up the focus on the return key, and the password field below on a touch
  // outside it.
  screen->userEdit->press_return();
  EXPECT_FALSE(screen->userEdit->is_first_responder());
  ASSERT_TRUE(ui::tap(*screen->passEdit));
  ASSERT_TRUE(ui::touch_background(*screen));
  EXPECT_FALSE(screen->passEdit->is_first_responder());
}

}  // namespace
