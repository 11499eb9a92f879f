// The dial pad used as a person would, on the stepped clock: the keypad and its key tones, the
// matches from a real contacts database, the balance and every call mode, against the
// account-server simulator on 127.0.0.1. (The direct call itself, over real engines, is in
// page1VC_call_test.cpp.)
#include "app/page1VC.h"

#include <set>

#include <gtest/gtest.h>

#include "app/SavedAccountRecord.h"
#include "app/bridge/SipEngineManager.h"
#include "app/callPhoneVC.h"
#include "app/recentCalls.h"
#include "app/tipsMsg.h"
#include "dial_fixture.h"
#include "platform/foundation/application.h"

namespace {

using app_test::kNumber;
using app_test::kPassword;
using nlohmann::json;

// Tags of two of the keypad's views, by which view_with_tag finds them. The call key's tag is also
// the number in its images, j10 and j10d.
constexpr int kCallKey = 10;
constexpr int kDeleteKey = 12;

class DialPadTest : public app_test::DialFixture {
 protected:
  std::string typed() const { return dial->inputLabel->text; }
  // Banner, matches and recent calls: which are shown.
  std::string shown_parts() const {
    // Each of the first two words brings its own trailing space, so "banner matches " ends in one
    // when the recent calls are hidden. Expected strings must keep it.
    return std::string(dial->telView->hidden ? "" : "banner ") + (dial->tableView2->hidden ? "" : "matches ") +
           (dial->tableView->hidden ? "" : "recents");
  }
  // Reads the rows through the table's own cells, so the order and text are what a user would see,
  // not just what the filter found.
  std::vector<std::string> matches() const {
    std::vector<std::string> out;
    for (int r = 0; r < dial->tableView2->number_of_rows(0); ++r)
      out.push_back(dial->tableView2->cell_at({0, r})->text_label->text);
    return out;
  }
  // Newest entry first, for whichever account is logged in at the moment, since log_in can change
  // gUserName within a test.
  json recents() const { return recentCalls::load(gUserName); }
  // The requests add up over the whole test, so index 0 stays the first one. at() throws when the
  // request has not arrived yet; wait for the count before reading a body.
  json sent_body(size_t index) const { return json::parse(new_requests().at(index).body); }
  // Until the call-back request's reply has come and its alert has gone, 2 s later.
  bool wait_for_reply_to_go() {
    // False means either that no alert came or that one was still up after the 2 s, as an alert
    // with a button is.
    if (!wait_for_alert()) return false;
    step(2.0);
    return shown_alerts().empty();
  }
  bool wait_for_alert() {
    return wait_for([] { return !ui::AlertView::shown().empty(); });
  }
  // The sheet opened last, or null when none is up.
  std::shared_ptr<ui::ActionSheet> sheet() const {
    return ui::ActionSheet::shown().empty() ? nullptr : ui::ActionSheet::shown().back();
  }
  void import_fixture() {
    use_address_book(std::string(SOFTPHONE_SOURCE_DIR) + "/tests/app/fixtures/contacts.vcf");
    // Stops at once when the fixture does not give 7, but an ASSERT in a helper ends only the
    // helper: the calling test goes on and fails at its own checks.
    ASSERT_EQ(HandleSQLite().addNO(), 7);
  }
};

TEST_F(DialPadTest, TheKeypadComesUpAfterTheLoadAndSlidesAwayAndBack) {
  open_tabs();
  const double screen_height = dial->view().frame.height;
  EXPECT_EQ(dial->view().frame_in_root().y + screen_height, tabs->tab_bar().frame.y) << "between the bars";
  // The keypad is due 0.4 s after the load: at 0.39 s it does not exist yet, and the next 0.01 s
  // brings it.
  step(0.39);
  EXPECT_EQ(dial->clickCenter, nullptr);
  step(0.01);
  ASSERT_NE(dial->clickCenter, nullptr);
  ui::View& keypad = *dial->clickCenter;
  EXPECT_EQ(keypad.tag, 89);
  EXPECT_EQ(keypad.background, ui::Color::rgb(42, 52, 64));
  // The keypad stands on the lower edge of the view. Its 204 points are four rows of 51, and the
  // call key at 3 * 51 = 153 begins the last one.
  EXPECT_EQ(keypad.frame.y, screen_height - 204);
  EXPECT_EQ(keypad.frame.height, 204);
  ASSERT_EQ(keypad.subviews().size(), 12u);
  auto* call = dynamic_cast<ui::Button*>(keypad.view_with_tag(kCallKey));
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->frame.x, 0);
  EXPECT_EQ(call->frame.y, 153);
  EXPECT_EQ(call->frame.height, 51);
  const std::string resources = std::string(SOFTPHONE_SOURCE_DIR) + "/app/resources";
  EXPECT_EQ(call->image().name, resources + "/j10@2x.png");
  EXPECT_EQ(call->image(ui::ControlState::Highlighted).name, resources + "/j10d@2x.png");
  EXPECT_EQ(keypad.view_with_tag(kDeleteKey)->gestures.at(0)->minimum_press_duration, 0.3);

  // Tapping the selected dial tab again, as the tab shell does: the keypad slides down and is
  // hidden once 0.7 s have passed.
  const int64_t before = platform::clock_now_ms();
  dial->showClick();
  // showClick itself moves the stepped clock on by the length of the slide, so the end state can
  // be checked directly afterwards without a step.
  EXPECT_EQ(platform::clock_now_ms() - before, 700);
  EXPECT_TRUE(keypad.hidden);
  // Slid away, the keypad's top lies at the view's lower edge, just out of sight.
  EXPECT_EQ(keypad.frame.y, screen_height);
  dial->showClick();
  EXPECT_FALSE(keypad.hidden);
  EXPECT_EQ(keypad.frame.y, screen_height - 204);
  // A flick of the recent calls moves it out of the way; a flick with it hidden does nothing.
  dial->tableView->user_scrolls();
  EXPECT_TRUE(keypad.hidden);
  dial->tableView->user_scrolls();
  EXPECT_TRUE(keypad.hidden);
}

TEST_F(DialPadTest, TheKeypadIsTallerFromSystem7On) {
  // The version is set before the dial pad opens, because the height is given when the keypad is
  // built. 7.0 is the lowest version with the tall one.
  platform::Settings::shared().set("device.systemVersion", "7.0");
  open_dial_pad();
  EXPECT_EQ(dial->clickCenter->frame.height, 252);
}

TEST_F(DialPadTest, TypingShowsTheBannerAndMatchesWithAKeyToneForEveryKey) {
  open_dial_pad();
  EXPECT_EQ(shown_parts(), "recents");
  type_digits("139");
  EXPECT_EQ(typed(), "139");
  EXPECT_EQ(shown_parts(), "banner matches ");
  EXPECT_EQ(dial->navigation_controller()->view().subviews().back(), dial->telView) << "over the navigation bar";
  // The count of tones runs on through the whole test: 3 here, 7 after the four deletes, 24 after
  // the 17 digits.
  EXPECT_EQ(key_tones(), 3u);
  const auto tone = hardware->played_sounds().at(0);
  EXPECT_EQ(tone.name, std::string(SOFTPHONE_SOURCE_DIR) + "/app/resources/anjian.wav");
  EXPECT_EQ(tone.volume, 0.03f);

  for (int i = 0; i < 3; ++i) ASSERT_TRUE(tap_key(kDeleteKey));
  EXPECT_EQ(shown_parts(), "recents");
  ASSERT_TRUE(tap_key(kDeleteKey));
  EXPECT_EQ(typed(), "") << "delete on nothing does nothing";
  EXPECT_EQ(shown_parts(), "recents");
  EXPECT_EQ(key_tones(), 7u) << "the delete key sounds too";

  type_digits("12345678901234567");
  EXPECT_EQ(typed(), "1234567890123456") << "a 17th digit is refused";
  EXPECT_EQ(key_tones(), 24u) << "and still sounds";

  // A press held for the recognizer's 0.3 s clears the number; a shorter one deletes a digit.
  ui::View& del = *dial->clickCenter->view_with_tag(kDeleteKey);
  // Shorter than the recognizer's 0.3 s, so it counts as a tap: one digit goes and one tone
  // sounds.
  ASSERT_TRUE(ui::press_and_hold(del, 0.2));
  EXPECT_EQ(typed(), "123456789012345");
  ASSERT_TRUE(ui::press_and_hold(del, 0.35));
  EXPECT_EQ(typed(), "");
  EXPECT_EQ(shown_parts(), "recents");

  gSound = false;
  type_digits("88");
  // The 25th tone is the short press on the delete key above. The long press that cleared the
  // number made none, and neither did these two digits.
  EXPECT_EQ(key_tones(), 25u) << "no tone with the key tones off";
}

TEST_F(DialPadTest, TheCallKeyWithFourDigitsDoesNothing) {
  open_dial_pad();
  type_digits("1391");
  ASSERT_TRUE(tap_call_key());
  EXPECT_EQ(typed(), "1391");
  EXPECT_EQ(shown_parts(), "banner matches ");
  EXPECT_TRUE(recents().empty());
  EXPECT_TRUE(shown_alerts().empty());
  // Four digits and the call key: the key sounds even though it does nothing else.
  EXPECT_EQ(key_tones(), 5u);
  // Time for a request sent with a delay to show up, so that the empty list means something.
  step(1.5);
  EXPECT_TRUE(new_requests().empty());
}

TEST_F(DialPadTest, TypedDigitsMatchNumbersOrTheKeypadDigitsOfNames) {
  import_fixture();
  open_dial_pad();
  struct Case {
    std::string digits;
    std::vector<std::string> names;
    std::string highlighted;  // in the first match's number
  };
  // A name's letters count as their keypad digits: 李四 is li si, 5474, which 547 begins, and its
  // initials l s are 57. For 9 the initials order the two: z s is 97, w w is 99. SmithJohn is
  // found from its second letter, m i t h being 6484. The digit 2 finds nobody, though 李四's
  // 13912345678 contains one, so a number does not match at just any place.
  const std::vector<Case> cases = {
      {"0755", {"张三"}, "0755"},
      {"1391", {"李四"}, "1391"},
      {"10", {"10086", "10010"}, "10"},
      {"57", {"李四"}, ""},  // the initials' digits
      {"547", {"李四"}, ""},  // the whole pinyin's digits
      {"74", {"O'BrienPat"}, ""},  // not 李四: li si has no 74
      {"9", {"张三", "王五"}, ""},  // ordered by the initials' digits
      {"6484", {"SmithJohn"}, ""},
      {"2", {}, ""},
  };
  for (const Case& c : cases) {
    // Clears the digits of the case before; without it the second case would search for 07551391.
    ASSERT_TRUE(ui::press_and_hold(*dial->clickCenter->view_with_tag(kDeleteKey), 0.35));
    type_digits(c.digits);
    EXPECT_EQ(matches(), c.names) << c.digits;
    // Without matches there is no first row to look at.
    if (c.names.empty()) continue;
    const auto& phone = *dial->tableView2->cell_at({0, 0})->detail_label;
    // A match by name leaves the number without a highlight, so the expected text is empty there.
    EXPECT_EQ(phone.highlighted_text(), c.highlighted) << c.digits;
    if (!c.highlighted.empty()) {
      EXPECT_EQ(phone.highlight_color, ui::Color::orange());
    }
    EXPECT_EQ(dial->tableView2->cell_at({0, 0})->frame.height, 50);
  }
}

TEST_F(DialPadTest, AMatchOrTheCallKeyCallsWithTheContactsName) {
  import_fixture();
  open_dial_pad();
  type_digits("547");
  ASSERT_TRUE(dial->tableView2->select_row({0, 0}));
  EXPECT_EQ(typed(), "");
  EXPECT_EQ(shown_parts(), "recents");
  // Choosing a match must also empty the filtered list, not just hide its table, or old matches
  // could come back with the next digit.
  EXPECT_TRUE(dial->guolv.empty());
  EXPECT_FALSE(tap_key(1)) << "the wait box, then the reply, take the touches";
  // The next digits can be typed only once the alert has gone, since until then it takes the
  // touches.
  ASSERT_TRUE(wait_for_reply_to_go());
  type_digits("13912345678");
  ASSERT_TRUE(tap_call_key());
  ASSERT_TRUE(wait_for_reply_to_go());
  type_digits("13700000000");
  ASSERT_TRUE(tap_call_key());
  EXPECT_EQ(typed(), "");
  EXPECT_EQ(shown_parts(), "recents");
  // The newest call comes first, so the match chosen at the start is at index 2 and the unknown
  // number at index 0.
  const json list = recents();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2]["name"], "李四");
  EXPECT_EQ(list[1]["name"], "李四") << "the typed number's contact";
  EXPECT_EQ(list[0]["name"], "键盘拨号") << "a number of no contact";
  ASSERT_TRUE(wait_for([&] { return new_requests().size() == 3; }));
}

TEST_F(DialPadTest, TheAreaCodeGoesBeforeLocalNumbersOnly) {
  open_tabs();
  struct Case {
    std::string quhao, number, called;
  };
  // Only 88886666 gets the code, 0755 + 88886666 = 075588886666. Numbers that begin with 1, 0, +
  // or ( are called as they are, and an empty code adds nothing.
  const std::vector<Case> cases = {
      {"0755", "88886666", "075588886666"},
      {"0755", "13912345678", "13912345678"},
      {"0755", "02012345678", "02012345678"},
      {"0755", "+8613912345678", "+8613912345678"},
      {"0755", "(020)12345678", "(020)12345678"},
      {"", "88886666", "88886666"},
  };
  for (const Case& c : cases) {
    gQuhao = c.quhao;
    // The entry is written before allCall returns, so it can be read at once, while the request is
    // still on its way.
    dial->allCall(c.number, "李四");
    EXPECT_EQ(recents().at(0)["tel"], c.called) << c.number;
    EXPECT_EQ(recents().at(0)["name"], "李四");
  }
  ASSERT_TRUE(wait_for([&] { return new_requests().size() == cases.size(); }));
  // The requests go out side by side: they may arrive in any order.
  std::multiset<std::string> asked, called;
  // The bodies are gathered in multisets, which ignore the order but keep the count: a number
  // asked for twice in place of another would still fail.
  for (size_t i = 0; i < cases.size(); ++i) {
    asked.insert(sent_body(i)["duifang"].get<std::string>());
    called.insert(cases[i].called);
  }
  EXPECT_EQ(asked, called);
}

TEST_F(DialPadTest, TheBalanceButtonShowsTheBalanceAndAsksForItWithoutTheWaitBox) {
  gYue = "￥5.00";
  auto screen = std::make_shared<page1VC>();
  auto nav = std::make_shared<ui::NavigationController>(screen);
  nav->view();  // loaded, not yet shown
  ASSERT_NE(screen->rightButton, nullptr);
  // Loading alone leaves the button at 100.50 although gYue is already 5.00; the title takes gYue
  // when the screen is shown. The ￥ sign is left out of the title.
  EXPECT_EQ(screen->rightButton->title(), "余额:100.50");
  EXPECT_EQ(screen->rightButton->image().name, "titleright1");
  EXPECT_EQ(screen->rightButton->title_color(), ui::Color::rgb(164, 225, 171));
  ui::key_window().set_root_view_controller(nav);
  EXPECT_EQ(screen->rightButton->title(), "余额:5.00");

  // The saved record starts with the old balance, so that finding ￥12.30 in it later proves that
  // the reply was written there too.
  SavedAccountRecord::save({{"userName", kNumber}, {"yue", "￥5.00"}}, kPassword);
  ASSERT_TRUE(ui::tap(*screen->rightButton));
  EXPECT_FALSE(platform::Application::shared().network_activity_indicator_visible()) << "no wait box";
  ASSERT_TRUE(wait_for([&] { return gYue == "￥12.30"; }));
  EXPECT_EQ(screen->rightButton->title(), "余额:12.30");
  EXPECT_EQ(SavedAccountRecord::load()["yue"], "￥12.30");
  EXPECT_EQ(new_requests().at(0).path, "/QVN2013/BalanceQuery.jsp");
  EXPECT_EQ(sent_body(0), (json{{"action", "query"}, {"banbenhao", gAppVersion}, {"mima", kPassword},
                                {"zhanghao", kNumber}}));

  // A refused query changes nothing; no reply says so.
  gPassword = "wrong";
  page1VC::getYueQuery();
  ASSERT_TRUE(wait_for([&] { return new_requests().size() == 2; }));
  // The server has counted the request, but the app may not have handled the refusal yet; this
  // lets it, before checking that nothing changed.
  step(0.1);
  EXPECT_EQ(gYue, "￥12.30");
  EXPECT_TRUE(shown_alerts().empty());
  // From here the simulator gives no answer, which, unlike a refusal, must raise an alert.
  server->set_control({{"fail", "no_answer"}, {"hang_seconds", 2}});
  page1VC::getYueQuery();
  ASSERT_TRUE(wait_for_alert());
  EXPECT_EQ(shown_alerts(), std::vector<std::string>{"提示/未连接到服务器！/确定,"});
}

TEST_F(DialPadTest, TheReviewAccountHasNoBalanceButtonButItsBalanceIsKept) {
  // The last argument is the server mode: 0 here, and 1 for the second login below, where the
  // balance is asked for at another path.
  log_in(app_test::kReviewNumber, app_test::kReviewPassword, 0);
  open_tabs();
  EXPECT_EQ(dial->rightButton, nullptr);
  EXPECT_EQ(dial->navigation_item().right_view(), nullptr);
  EXPECT_EQ(dial->navigation_item().left_view(), dial->leftButton);
  SavedAccountRecord::save({{"userName", app_test::kReviewNumber}}, app_test::kReviewPassword);
  // Needs no dial pad object and no button, so the balance can be refreshed for an account that
  // does not show it.
  page1VC::getYueQuery();
  ASSERT_TRUE(wait_for([&] { return gYue == "￥3.00"; }));
  EXPECT_EQ(SavedAccountRecord::load()["yue"], "￥3.00");

  log_in(kNumber, kPassword, 1);
  page1VC::getYueQuery();
  ASSERT_TRUE(wait_for([&] { return new_requests().size() == 2; }));
  EXPECT_EQ(new_requests().at(1).path, "/QVN60/servletGetBalance");
}

TEST_F(DialPadTest, ACallBackIsAskedForWithTheCallersSettingsAndItsReplyShownForTwoSeconds) {
  open_tabs();
  gTouchuan = "1";
  dial->allCall("13800001111", "王五");
  EXPECT_TRUE(platform::Application::shared().network_activity_indicator_visible()) << "the wait box";
  EXPECT_EQ(recents().at(0)["fangshi"], "回拨");
  ASSERT_TRUE(wait_for_alert());
  EXPECT_EQ(new_requests().at(0).path, "/QVN2013/ClientCall.jsp");
  // The body is compared as text, not as parsed JSON, so this also pins the order of the keys and
  // that touchuan goes out as a string.
  EXPECT_EQ(new_requests().at(0).body,
            "{\"action\":\"call\",\"banbenhao\":\"" + gAppVersion +
                "\",\"duifang\":\"13800001111\",\"mima\":\"pw123456\",\"touchuan\":\"1\",\"zhanghao\":\"13912345678\"}");
  EXPECT_EQ(shown_alerts(), std::vector<std::string>{"提示/回拨请求已提交，请注意接听来电/"});
  // 1.99 + 0.01 makes the full 2 s: the alert must still be there just before and be gone exactly
  // then.
  step(1.99);
  EXPECT_EQ(shown_alerts().size(), 1u);
  step(0.01);
  EXPECT_TRUE(shown_alerts().empty());
  EXPECT_EQ(shown_parts(), "recents");
}

TEST_F(DialPadTest, CallBackRepliesAndRefusals) {
  struct Case {
    const char* what;
    int server_mode;
    std::string number, password;
    json control;
    std::string alert;
    bool goes_by_itself;
  };
  // An alert reads as title/message/ and then each button with a comma. Those ending in 确定, have a
  // button and stay until it is tapped; those ending in the slash go by themselves after 2 s.
  const std::vector<Case> cases = {
      {"test server", 1, kNumber, kPassword, {}, "回拨已提交/朗岳国际，质量第一，顾客至上，服务无处不在！/", true},
      {"no rate", 0, app_test::kNoRateNumber, app_test::kNoRatePassword, {}, "套餐失效了/没有检测到费率，请检查余额！/确定,",
       false},
      {"refused", 0, kNumber, "wrong", {}, "提示/帐号或密码错误/", true},
      {"no reply", 0, kNumber, kPassword, {{"fail", "no_answer"}, {"hang_seconds", 2}}, "提示/未连接到服务器！/确定,",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log_in(c.number, c.password, c.server_mode);
    // Set anew for each case; only the last one asks the simulator to hold back its answer.
    server->set_control(c.control);
    ui::reset_screen_for_testing();
    open_tabs();
    dial->allCall("13800001111", "王五");
    ASSERT_TRUE(wait_for_alert());
    EXPECT_EQ(shown_alerts(), std::vector<std::string>{c.alert});
    step(2.0);
    EXPECT_EQ(shown_alerts().empty(), c.goes_by_itself);
    // The call is listed whatever the reply was, even a refusal or none at all.
    EXPECT_EQ(recents().at(0)["tel"], "13800001111");
  }
  // Requests of all four cases are in the list; the first is the test server's, which has its own
  // call-back path.
  EXPECT_EQ(new_requests().at(0).path, "/QVN60/servletCallBack");
}

TEST_F(DialPadTest, ATooShortCallBackIsRefusedAndStillListed) {
  open_tabs();
  dial->allCall("110", "");
  // The alert is up without any waiting, because the number is refused before anything is sent.
  EXPECT_EQ(shown_alerts(), std::vector<std::string>{"提示/号码太短，请正确输入！/确定,"});
  // The time is taken from the entry itself, so it always agrees; the check is on the other values
  // and on there being no further keys. An empty name stays empty.
  EXPECT_EQ(recents().at(0), (json{{"fangshi", "回拨"}, {"tel", "110"}, {"name", ""},
                                   {"time", recents().at(0)["time"]}, {"timerStr", "0秒"}}));
  step(1.5);
  EXPECT_TRUE(new_requests().empty());
  EXPECT_FALSE(platform::Application::shared().network_activity_indicator_visible());
}

// The direct call opens the in-call screen, marked as the call that wrote the newest entry, and
// makes it both delegates of the bridge.
TEST_F(DialPadTest, ADirectCallOpensTheInCallScreen) {
  // The default call mode: 0 asks for a call-back, 1 calls directly, 2 chooses by the network and
  // 3 asks the user.
  gDefCall = 1;
  open_dial_pad();
  type_digits("13800001111");
  ASSERT_TRUE(tap_call_key());
  auto* call = dynamic_cast<callPhoneVC*>(dial->presented());
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->tel, "13800001111");
  EXPECT_EQ(call->telname, "键盘拨号");
  EXPECT_TRUE(call->createdRecentCallEntry);
  EXPECT_EQ(SipEngineManager::instance().callDelegate().get(), call);
  EXPECT_EQ(SipEngineManager::instance().registrationDelegate().get(), call);
  EXPECT_EQ(recents().at(0)["fangshi"], "直拨");
  // A new entry starts at zero; the duration is written into it when the call ends.
  EXPECT_EQ(recents().at(0)["timerStr"], "0秒");
  dial->dismiss(false);
  step(1.0);
  EXPECT_TRUE(new_requests().empty());
}

TEST_F(DialPadTest, SmartModeChoosesByTheNetwork) {
  gDefCall = 2;
  open_tabs();
  // The network is looked at for each call, so changing the setting between calls is enough and
  // the dial pad need not be opened again.
  platform::Settings::shared().set("network.reachability", "none");
  dial->allCall("13800001111", "王五");
  EXPECT_EQ(shown_alerts(), std::vector<std::string>{"智能呼叫不成功/网络信号太弱，请稍后重试！/确定,"});
  EXPECT_FALSE(recentCalls::exists(kNumber)) << "nothing recorded";
  EXPECT_EQ(dial->presented(), nullptr);
  ASSERT_TRUE(tap_alert_button("确定"));

  platform::Settings::shared().set("network.reachability", "wifi");
  dial->allCall("13800001111", "王五");
  EXPECT_NE(dynamic_cast<callPhoneVC*>(dial->presented()), nullptr) << "Wi-Fi: direct";
  dial->dismiss(false);
  EXPECT_EQ(recents().at(0)["fangshi"], "直拨");

  platform::Settings::shared().set("network.reachability", "cellular");
  dial->allCall("13800001111", "王五");
  EXPECT_EQ(recents().at(0)["fangshi"], "回拨") << "cellular: call-back";
  ASSERT_TRUE(wait_for([&] { return new_requests().size() == 1; }));
  // One direct call and one call-back; the attempt without a network has added nothing.
  EXPECT_EQ(recents().size(), 2u);
}

TEST_F(DialPadTest, TheAskSheetOffersTheWaysByServerModeAndKeepsWhatItWasOpenedFor) {
  gDefCall = 3;
  gQuhao = "0755";
  open_dial_pad();
  type_digits("88886666");
  ASSERT_TRUE(tap_call_key());
  // The typed number is cleared as soon as the sheet opens, before a way is chosen, so the sheet
  // must hold the number and name itself.
  EXPECT_EQ(shown_parts(), "recents");
  auto asked = sheet();
  ASSERT_NE(asked, nullptr);
  EXPECT_EQ(asked->title, "呼叫方式选择");
  EXPECT_EQ(asked->button_titles(), (std::vector<std::string>{"回拨", "直拨", "关闭"}));
  // Counted from 0, so this is 关闭, the third button.
  EXPECT_EQ(asked->cancel_button_index, 2);
  EXPECT_EQ(asked->style, ui::ActionSheet::Style::BlackTranslucent);
  ASSERT_TRUE(asked->tap_button("关闭"));
  step(1.5);
  EXPECT_TRUE(new_requests().empty());
  EXPECT_FALSE(recentCalls::exists(kNumber)) << "closing records nothing";

  dial->allCall("88886666", "王五");
  gQuhao = "020";  // changed while the sheet is up: the sheet keeps what it opened with
  ASSERT_TRUE(sheet()->tap_button("回拨"));
  // The code that was set when the sheet opened, 0755, is in front, not the later 020.
  EXPECT_EQ(recents().at(0)["tel"], "075588886666");
  EXPECT_EQ(recents().at(0)["name"], "王五");
  ASSERT_TRUE(wait_for([&] { return new_requests().size() == 1; }));
  EXPECT_EQ(sent_body(0)["duifang"], "075588886666");

  // This number begins with 1, so the changed area code has no effect on it.
  dial->allCall("13800001111", "李四");
  ASSERT_TRUE(sheet()->tap_button("直拨"));
  auto* call = dynamic_cast<callPhoneVC*>(dial->presented());
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->telname, "李四");
  dial->dismiss(false);

  gServerMode = 1;
  dial->allCall("13800001111", "李四");
  // The sheet is built at each call, so the new server mode shows at once: the same two ways under
  // other names, with the same closing button.
  EXPECT_EQ(sheet()->button_titles(), (std::vector<std::string>{"朗岳 呼叫", "Wi_Fi 呼叫", "关闭"}));
}

}  // namespace
