// The "更多" tab of a normal account, in a main interface built as the tab shell builds it, after a
// login by hand against the account-server simulator on 127.0.0.1; the service calls over a
// recording double of the engine, on the stepped clock.
#include "app/account/page4VC.h"

#include <gtest/gtest.h>

#include "app/SavedAccountRecord.h"
#include "app/account/callRecordVC.h"
#include "app/account/defCallVC.h"
#include "app/account/jiaofeiVC.h"
#include "app/account/quhaoVC.h"
#include "app/account/sendMemo.h"
#include "app/account/setSoundVC.h"
#include "app/account/touchuanVC.h"
#include "app/account/webVC.h"
#include "app/callPhoneVC.h"
#include "app/changePassVC.h"
#include "app/recentCalls.h"
#include "app/tipsMsg.h"
#include "app_screen_fixture.h"
#include "more_tab_shell.h"
#include "platform/audio/virtual_audio_hardware.h"
#include "platform/foundation/application.h"
#include "platform/uikit/message_compose.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/tab_bar_controller.h"
#include "tests/app/bridge/bridge_fixture.h"

namespace {

using app_test::kNumber;
using app_test::kPassword;
using nlohmann::json;
using platform::security::CredentialStore;

// A null `top` yields false, because dynamic_cast of a null pointer gives null, and a class
// derived from `Screen` also counts as a match. Each instance converts to the plain function
// pointer that the case table below holds for its rows.
template <class Screen>
bool top_is(ui::ViewController* top) {
  return dynamic_cast<Screen*>(top) != nullptr;
}

class MoreTabTest : public app_test::AppScreenFixture {
 protected:
  // The factory for the main interface and the recording engine go in before the login, because it
  // is the login that makes the interface appear and nothing else here sets `main` and `more`.
  void SetUp() override {
    AppScreenFixture::SetUp();
    LoginVC::screens.mainViewController = [this] { return build_main_interface(); };
    bridge.setEngineFactory(recording_engine_factory(made_, engines_made_));
    bridge.Init();
    bridge.LoadConfig();
    platform::audio::UseAudioHardware(std::make_shared<platform::audio::VirtualAudioHardware>(
        platform::audio::VirtualAudioHardwareConfig{}));
    login = log_in_by_hand(kNumber, kPassword);
    // `main` stays null until the login has called build_main_interface, so it is tested before it
    // is dereferenced.
    ASSERT_TRUE(wait_for([&] { return main && ui::is_on_screen(main->view()); }));
    main->set_selected_index(3);
    // The login has already sent requests of its own. Moving the mark past them leaves
    // new_requests() with just those the test itself causes.
    requests_before = server->requests().size();
  }
  // The bridge is a singleton that outlives the fixture, so the engine double and the virtual
  // audio hardware have to be taken out again here, or the next test would start with them.
  void TearDown() override {
    AppScreenFixture::TearDown();
    restore_real_engine(bridge);
    platform::audio::UseAudioHardware(nullptr);
    // Settings are shared by the whole process, so a value left under these keys would change what
    // a later test sees.
    for (const char* key : {"device.canSendText", "appStoreId"}) platform::Settings::shared().remove(key);
  }

  // Runs inside the login, as the factory set in SetUp. The fixture keeps its own shared pointers
  // to both objects, so the tests can still inspect them after a logout has replaced the root
  // screen.
  std::shared_ptr<ui::ViewController> build_main_interface() {
    more = std::make_shared<page4VC>();
    return main = app_test::main_interface_around(more);
  }
  ui::NavigationController& more_stack() { return app_test::more_stack(*main); }
  std::vector<std::string> rows(int section) const { return app_test::row_texts(*more->tableView, section); }
  // An ASSERT in a void helper leaves just the helper: when the row can't be selected the failure
  // is recorded, but the calling test goes on with its next line.
  void choose(int section, int row) { ASSERT_TRUE(more->tableView->select_row({section, row})); }
  static void run(double seconds) { platform::RunLoop::main().run_for(seconds); }
  // Delivered at the next tick of the bridge's pump.
  void engine_event(std::function<void(SipEngineStateObserver&)> event) {
    engine->queue_event(std::move(event));
    // The tenth of a second counts as elapsed time for the caller, and the service-call test
    // subtracts it when it works out how long to wait.
    run(0.1);
  }

  SipEngineManager& bridge = SipEngineManager::instance();
  // Must stay declared before `engine`: members are initialised in declaration order, and `engine`
  // copies the raw pointer out of this one. That pointer remains usable for queueing events and
  // reading calls after ownership has moved to the bridge.
  std::unique_ptr<RecordingSipEngine> made_ = std::make_unique<RecordingSipEngine>();
  RecordingSipEngine* const engine = made_.get();  // owned by the bridge once made
  int engines_made_ = 0;
  std::shared_ptr<LoginVC> login;
  std::shared_ptr<ui::TabBarController> main;
  std::shared_ptr<page4VC> more;
};

TEST_F(MoreTabTest, TheMenuListsItsRowsInThreeSections) {
  EXPECT_EQ(more->tableView->number_of_sections(), 3);
  EXPECT_EQ(rows(0), (std::vector<std::string>{"修改登录密码", "呼叫方式", "去电显号", "本地区号", "按键音"}));
  EXPECT_EQ(rows(1), (std::vector<std::string>{"查询余额", "缴费记录", "通话记录", "资费说明", "常见问题及帮助", "推荐给好友",
                                               "有奖意见反馈", "喜欢，给个好评吧", "检查新版本", "拨打语音测试80002",
                                               "拨打客服热线80001"}));
  // The row has no text of its own because the label sits on the button, whose title is checked
  // next.
  EXPECT_EQ(rows(2), std::vector<std::string>{""});
  EXPECT_EQ(more->exitButton->title(), "注销当前账户");

  // Choosing the logout row itself does nothing: only its button logs out.
  choose(2, 0);
  EXPECT_FALSE(more->tableView->cell_at({2, 0})->selected);
  // The record still being there, the tab still on screen and the lack of requests together show
  // that no part of a logout ran.
  EXPECT_TRUE(SavedAccountRecord::exists());
  EXPECT_TRUE(ui::is_on_screen(more->view()));
  EXPECT_TRUE(new_requests().empty());
}

// Below iOS 7 the list keeps the old look: a taller footer, a narrower button, no separator lines.
TEST_F(MoreTabTest, TheLookFollowsTheSystemVersion) {
  struct Case {
    const char* version;
    double footer;
    double button_width;
    bool separator;
  };
  for (const Case& c : std::vector<Case>{{"6.1", 80, 280, false}, {"7.0", 50, 300, true}}) {
    SCOPED_TRACE(c.version);
    // Set before the tab is made, and a new tab is made for each case, so that the whole screen is
    // built under the version being tested.
    platform::Settings::shared().set("device.systemVersion", c.version);
    auto tab = std::make_shared<page4VC>();
    // Asking for the view has the screen built before `tableView` is read below. The navigation
    // controller is a temporary that goes at the end of the statement, while `tab` keeps the
    // screen itself alive.
    std::make_shared<ui::NavigationController>(tab)->view();
    EXPECT_EQ(tab->view().background, ui::Color::rgb(246, 246, 246));
    const ui::Rect frame = tab->tableView->frame;
    EXPECT_EQ(std::vector<double>({frame.x, frame.y, frame.width, frame.height}),
              std::vector<double>({0, 0, 320, ui::main_screen_bounds().height - 20}));
    EXPECT_EQ(tab->tableView->style, ui::TableView::Style::Grouped);
    EXPECT_FALSE(tab->tableView->separators);
    EXPECT_EQ(tab->tableView->background, ui::Color::clear());
    EXPECT_EQ(tab->tableView->footer_view()->frame.height, c.footer);

    // The first row of the menu and the last ordinary one: section 1 has 11 rows, so its last
    // index is 10. The logout row in section 2 looks different and is checked separately.
    for (ui::IndexPath index : {ui::IndexPath{0, 0}, ui::IndexPath{1, 10}}) {
      auto cell = tab->tableView->cell_at(index);
      EXPECT_EQ(cell->frame.height, 44);
      EXPECT_EQ(cell->image_view->image.name, "setico");
      EXPECT_EQ(cell->accessory, ui::CellAccessory::DisclosureIndicator);
      EXPECT_TRUE(cell->text_label->bold);
      EXPECT_EQ(cell->text_label->font_size, 16);
      EXPECT_EQ(cell->text_label->text_color, ui::Color::rgb(85, 85, 85));
      // The line counts only with its exact geometry. It starts at 43 in a cell 44 high and is 2
      // high, so it ends at 45, one point past the cell's bottom edge.
      bool has_separator = false;
      for (const auto& child : cell->subviews())
        if (auto image = std::dynamic_pointer_cast<ui::ImageView>(child); image && image->image.name == "xian")
          has_separator = image->frame.y == 43 && image->frame.width == 320 && image->frame.height == 2;
      EXPECT_EQ(has_separator, c.separator);
    }
    auto exit_cell = tab->tableView->cell_at({2, 0});
    EXPECT_TRUE(exit_cell->image_view->image.empty());
    EXPECT_EQ(exit_cell->accessory, ui::CellAccessory::None);
    EXPECT_EQ(exit_cell->background, ui::Color::clear());
    const auto& button = *tab->exitButton;
    EXPECT_EQ(std::vector<double>({button.frame.x, button.frame.y, button.frame.width, button.frame.height}),
              std::vector<double>({10, 0, c.button_width, 44}));
    EXPECT_EQ(button.font_size, 15);
    EXPECT_EQ(button.corner_radius, 5);
    EXPECT_EQ(button.background, ui::Color::rgb(202, 25, 25, 0.9));
  }
}

TEST_F(MoreTabTest, EachScreenRowPushesItsScreenOnWhite) {
  struct Case {
    ui::IndexPath row;
    bool (*pushed)(ui::ViewController*);
    const char* web_title;  // the web pages: their title and path, the tab bar hidden
    const char* web_path;
  };
  // Rows 0, 5, 7, 8, 9 and 10 of section 1 are left out because they push no screen: they lead to
  // an alert, the message composer, a store page or a call, and have tests of their own.
  const std::vector<Case> cases = {
      {{0, 0}, top_is<changePassVC>, nullptr, nullptr},
      {{0, 1}, top_is<defCallVC>, nullptr, nullptr},
      {{0, 2}, top_is<touchuanVC>, nullptr, nullptr},
      {{0, 3}, top_is<quhaoVC>, nullptr, nullptr},
      {{0, 4}, top_is<setSoundVC>, nullptr, nullptr},
      {{1, 1}, top_is<jiaofeiVC>, nullptr, nullptr},
      {{1, 2}, top_is<callRecordVC>, nullptr, nullptr},
      {{1, 3}, top_is<webVC>, "资费说明", "m/ratedesc.jsp"},
      {{1, 4}, top_is<webVC>, "常见问题及帮助", "m/FAQ.jsp"},
      {{1, 6}, top_is<sendMemo>, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(rows(c.row.section)[static_cast<size_t>(c.row.row)]);
    choose(c.row.section, c.row.row);
    EXPECT_FALSE(more->tableView->cell_at(c.row)->selected);
    ui::ViewController* top = more_stack().top();
    // This has to be an ASSERT, since the static_casts further down are valid only once the kind
    // of the top screen is known.
    ASSERT_TRUE(c.pushed(top));
    EXPECT_EQ(top->view().background, ui::Color::white());
    // Just the two web pages hide the tab bar, so a case having a web title doubles as the
    // expected value of `hidden`.
    EXPECT_EQ(main->tab_bar().hidden, c.web_title != nullptr);
    if (c.web_title) {
      auto& page = static_cast<webVC&>(*top);
      auto title = std::dynamic_pointer_cast<ui::Label>(page.navigation_item().title_view());
      ASSERT_TRUE(title);
      EXPECT_EQ(title->text, c.web_title);
      EXPECT_EQ(page.urlStr, c.web_path);
    }
    // The cast relies on each screen in the table deriving from keyNav. Going back by the screen's
    // own left button also returns the stack to the menu, from which the next case must start.
    ASSERT_TRUE(ui::tap(*static_cast<keyNav*>(top)->leftButton));
    EXPECT_EQ(more_stack().top(), more.get());
    EXPECT_FALSE(main->tab_bar().hidden);
  }
}

// The query itself is the one the reduced tabs share (their tests take its replies one by one).
TEST_F(MoreTabTest, TheBalanceComesFromTheNormalServersBalanceEndpoint) {
  // The old balance differs from the 12.30 that the server gives, so the checks at the end can
  // tell that both the global and the saved record were rewritten.
  gYue = "￥0.10";
  ASSERT_TRUE(SavedAccountRecord::setValue("yue", gYue));
  choose(1, 0);
  EXPECT_FALSE(tipsMsg::sharedManager().closeYes) << "the wait box is up";
  EXPECT_EQ(answer_alert(), " 帐户余额/￥12.30/确定");
  ASSERT_EQ(new_requests().size(), 1u);
  EXPECT_EQ(new_requests()[0].path, "/QVN2013/BalanceQuery.jsp");
  // Compared as JSON values, so the order of the members in the body doesn't matter here.
  EXPECT_EQ(new_bodies()[0], (json{{"action", "query"}, {"banbenhao", "1.0"}, {"mima", kPassword}, {"zhanghao", kNumber}}));
  EXPECT_EQ(gYue, "￥12.30");
  EXPECT_EQ(record_on_disk()["yue"], "￥12.30");
}

// The versions compare as numbers read from their leading digits: "1.10" is 1.1, below "1.9".
TEST_F(MoreTabTest, OnlyANewerServedVersionOpensTheStorePage) {
  platform::Settings::shared().set("appStoreId", "612345678");
  const std::string store_page = "itms-apps://itunes.apple.com/app/id612345678";
  struct Case {
    const char* what;
    const char* app_version;
    json control;
    // Which of the two it is gets decided at run time: if the count of opened pages grew, this is
    // compared with the last address, otherwise with the alert as title, message and button joined
    // by slashes.
    std::string outcome;  // the alert, or the page opened
  };
  // Wraps a text in the control that makes the simulator serve it, unchanged, as the version
  // document.
  auto document = [](const char* text) { return json{{"reply_text", {{"ios/isoversion.json", text}}}}; };
  // "1.2.3" is read as 1.2, which is below the served number 1.3, so the store opens; "1.2 beta"
  // is read as 1.2, which equals the app's version, so it doesn't. A document without a usable
  // versionName counts as no newer version even for app version 0.1, and only a missing answer
  // gives the connection alert.
  const std::vector<Case> cases = {
      {"the same version", "1.0", {}, "提示/已经是最新版本！/确定"},
      {"1.10 is below 1.9", "1.10", document(R"({"versionName":"1.9"})"), store_page},
      {"1.9 is above 1.10", "1.9", document(R"({"versionName":"1.10"})"), "提示/已经是最新版本！/确定"},
      {"a number", "1.2.3", document(R"({"versionName":1.3})"), store_page},
      {"trailing text", "1.2", document(R"({"versionName":"1.2 beta"})"), "提示/已经是最新版本！/确定"},
      {"no versionName", "0.1", document(R"({"version":"9.0"})"), "提示/已经是最新版本！/确定"},
      {"not JSON", "0.1", {{"fail", "not_json"}}, "提示/已经是最新版本！/确定"},
      {"no answer", "0.1", {{"fail", "no_answer"}, {"hang_seconds", 2}}, "提示/未连接到服务器！/确定"},
  };
  gBaseURL = server->base_url_mode1();  // the document is the normal server's whatever the mode
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gAppVersion = c.app_version;
    server->set_control(c.control);
    requests_before = server->requests().size();
    // The list of opened pages keeps growing over the cases, so a new page is recognised by the
    // count, not by the list being non-empty.
    const size_t opened_before = platform::Application::shared().opened_urls().size();
    choose(1, 8);
    EXPECT_FALSE(tipsMsg::sharedManager().closeYes) << "the wait box is up";
    ASSERT_TRUE(wait_for([&] { return tipsMsg::sharedManager().closeYes; }));
    // The wait above ends as soon as the box may close; this short step leaves time for the alert
    // or the store page that follows it.
    step(0.1);
    const auto opened = platform::Application::shared().opened_urls();
    if (opened.size() > opened_before)
      EXPECT_EQ(opened.back(), c.outcome);
    else
      EXPECT_EQ(answer_alert(), c.outcome);
    // Holds for both outcomes: opening the store must come without an alert, and the other branch
    // must have had no second one behind the first.
    EXPECT_TRUE(ui::AlertView::shown().empty());
    ASSERT_EQ(new_requests().size(), 1u);
    EXPECT_EQ(new_requests()[0].method, "GET");
    EXPECT_EQ(new_requests()[0].path, "/ios/isoversion.json");
    EXPECT_EQ(new_requests()[0].body, "");
  }
  // The last case leaves the simulator holding back its answer, so its control is cleared before
  // anything else talks to it.
  server->set_control({});
}

TEST_F(MoreTabTest, TheReviewRowOpensTheStoresReviewPage) {
  platform::Settings::shared().set("appStoreId", "612345678");
  choose(1, 7);
  const auto opened = platform::Application::shared().opened_urls();
  ASSERT_FALSE(opened.empty());
  EXPECT_EQ(opened.back(),
            "itms-apps://itunes.apple.com/WebObjects/MZStore.woa/wa/"
            "viewContentsUserReviews?type=Purple+Software&id=612345678");
  // The row goes straight to the store, with no question to the user and no call to the account
  // server.
  EXPECT_TRUE(ui::AlertView::shown().empty());
  EXPECT_TRUE(new_requests().empty());
}

TEST_F(MoreTabTest, SharingOpensTheComposerWithTheShareTextOnlyWhereTextCanBeSent) {
  // The address is read from the settings when the text is asked for, so setting it shows at the
  // end of the text at once. It is removed again because the later checks compare with shareText()
  // itself.
  platform::Settings::shared().set("shareWebAddress", "http://127.0.0.1/kavoro");
  EXPECT_EQ(page4VC::shareText(), "我正在使用Kavoro网络电话，音质超好，资费便宜，http://127.0.0.1/kavoro");
  platform::Settings::shared().remove("shareWebAddress");

  platform::Settings::shared().set("device.canSendText", "0");
  choose(1, 5);
  // Where text can't be sent the row is silent: neither a composer nor an alert.
  EXPECT_EQ(more->presented(), nullptr);
  EXPECT_TRUE(ui::AlertView::shown().empty());

  platform::Settings::shared().set("device.canSendText", "1");
  // Cancelling and sending must both close the composer. Choosing the row a second time also shows
  // that the first dismissal left the tab able to present again.
  for (auto result : {ui::MessageComposeResult::Cancelled, ui::MessageComposeResult::Sent}) {
    choose(1, 5);
    auto* composer = dynamic_cast<ui::MessageComposeViewController*>(more->presented());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->body, page4VC::shareText());
    EXPECT_TRUE(composer->recipients.empty());
    EXPECT_TRUE(ui::is_on_screen(composer->view()));
    // Plays the user's part in the composer. The pointer is not used after this, as the tab no
    // longer presents that screen.
    composer->finish(result);
    EXPECT_EQ(more->presented(), nullptr);
    EXPECT_TRUE(ui::is_on_screen(more->view()));
  }
}

// The service's lines are called directly, with the caller ID off for 3.0 s from the choice and
// then as the record has it; a registration slower than that dials with the prefix again. The
// call writes no recent-calls entry and no duration into the newest one, another call's.
TEST_F(MoreTabTest, AServiceCallDialsTheLineWithTheCallerIdOffForItsFirstThreeSeconds) {
  struct Case {
    ui::IndexPath row;
    double registered_after;
    const char* dialled;
  };
  const json recent = {{{"fangshi", "直拨"}, {"tel", "13800000000"}, {"name", "张三"}, {"timerStr", "5秒"}}};
  // With registration at 0.6 s the caller ID is still off and the line is dialled plain as 80002.
  // At 3.2 s the 3.0 s are over, the setting is back to "1", and 80001 goes out with 90 in front,
  // as 9080001.
  for (const Case& c : std::vector<Case>{{{1, 9}, 0.6, "80002"}, {{1, 10}, 3.2, "9080001"}}) {
    SCOPED_TRACE(c.dialled);
    // Both copies start as "1": choosing the row changes the global, and the record is what the
    // global is restored from. Had the record held "0", the restore could not be seen.
    ASSERT_TRUE(SavedAccountRecord::setValue("touchuan", "1"));
    gTouchuan = "1";
    gDefCall = 0;  // call-back by default: a service call is still direct
    recentCalls::store(kNumber, recent);
    // Drops what the double recorded for the previous case, since the list compared below must
    // hold exactly one call.
    engine->forget_calls();

    choose(c.row.section, c.row.row);
    EXPECT_EQ(gTouchuan, "0");
    auto* call = dynamic_cast<callPhoneVC*>(more->presented());
    ASSERT_TRUE(call);
    const std::string line = c.row.row == 9 ? "80002" : "80001";
    EXPECT_EQ(call->tel, line);
    EXPECT_EQ(call->telname, line);
    EXPECT_FALSE(call->createdRecentCallEntry);
    // callPhoneVC implements both delegate interfaces, and their base parts may lie at different
    // addresses. The casts make sure that each comparison is between pointers of the same
    // interface type.
    EXPECT_EQ(bridge.callDelegate().get(), static_cast<SipEngineUICallDelegate*>(call));
    EXPECT_EQ(bridge.registrationDelegate().get(), static_cast<SipEngineUIRegistrationDelegate*>(call));

    run(c.registered_after);
    engine_event([](SipEngineStateObserver& o) { o.OnRegistrationState(2, 200); });
    EXPECT_EQ(engine->calls_named("MakeCallWithUserData"),
              std::vector<std::string>{std::string("MakeCallWithUserData(") + c.dialled + ",0,0)"});
    // Brings the time since the choice just past 3.0 s, counting the 0.1 s spent in engine_event.
    // For 0.6 that is 3.05 - 0.6 - 0.1 = 2.35 more seconds; for 3.2 the result is negative, and
    // max turns it into no wait.
    run(std::max(0.0, 3.05 - c.registered_after - 0.1));
    EXPECT_EQ(gTouchuan, "1") << "restored from the record";

    engine_event([](SipEngineStateObserver& o) { o.OnCallStreamsRunning(false); });
    // Seven seconds of talk give the call a duration that differs from the stored "5秒", so a write
    // into the other call's entry would show in the comparison below.
    run(7);
    engine_event([](SipEngineStateObserver& o) { o.OnCallEnded(); });
    EXPECT_EQ(more->presented(), nullptr);
    EXPECT_EQ(recentCalls::load(kNumber), recent);
    EXPECT_FALSE(gRecentsChanged);
    run(1);
  }
}

TEST_F(MoreTabTest, LogoutForgetsTheAccountAndPutsANewLoginScreenAtTheRoot) {
  // Without a stored password to begin with, finding it empty after the logout would prove
  // nothing.
  ASSERT_EQ(CredentialStore::shared().password(), kPassword);
  // Both globals get values that a logout has to change: 1 must become 3, and true must become
  // false.
  gDefCall = 1;
  gRecentsChanged = true;
  ASSERT_TRUE(ui::tap(*more->exitButton));
  EXPECT_FALSE(SavedAccountRecord::exists());
  EXPECT_TRUE(record_on_disk().is_null());
  EXPECT_EQ(CredentialStore::shared().password(), "");
  EXPECT_EQ(gDefCall, 3);
  EXPECT_FALSE(gRecentsChanged);
  auto* fresh = dynamic_cast<LoginVC*>(ui::key_window().root_view_controller());
  ASSERT_TRUE(fresh);
  // The fixture still holds the old login screen, so its address can't have been reused, and a
  // different pointer really means a different object.
  EXPECT_NE(fresh, login.get());
  EXPECT_EQ(LoginVC::sharedManager().get(), fresh);
  EXPECT_FALSE(ui::is_on_screen(main->view()));
  EXPECT_TRUE(new_requests().empty());
}

}  // namespace
