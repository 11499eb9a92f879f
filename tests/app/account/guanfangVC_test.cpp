// Recharge cards, typed and sent as a person would, against the simulator's cards.
#include "app/account/guanfangVC.h"

#include "app/account/chongzhika.h"
#include "recharge_fixture.h"

namespace {

using recharge_test::json;
using recharge_test::kNumber;
using recharge_test::kMobileCard;
using recharge_test::kMobilePassword;
using recharge_test::kOwnCard;
using recharge_test::kOwnPassword;
using recharge_test::kPassword;

// Sends recharge cards from the card screen to the simulator and checks the request, the alert,
// the balance in memory and on disk, and the screen left on top. openFromChannels() reaches the
// screen through the amount list and the channels, so a reply can return to the amounts;
// openAsTabRoot() makes it the root, with nothing below it to return to. A test then calls
// fillIn() and send(), which comes back once an alert is up, so the checks after it see the
// handled reply.
class GuanfangVCTest : public recharge_test::RechargeFixture {
 protected:
  // Opens the card screen of the channel row for the amount of the row; false when it did not open.
  bool openFromChannels(int amount_row, int channel_row) {
    showAmountList();
    tapRow(*amounts->tableView, amount_row);
    auto* channels = top<chongzhika>();
    if (!channels) return false;
    // The channel screen sets its texts a moment after opening, so the row is tapped only once
    // they are in place.
    step(0.1);
    tapRow(*channels->tableView, channel_row);
    cards = top<guanfangVC>();
    return cards != nullptr;
  }
  // The recharge tab of server mode 1: the card screen, type 4, at the root.
  guanfangVC& openAsTabRoot() {
    // This local hides the member of the same name, which openAsTabRoot() leaves untouched. nav
    // owns the screen, so the returned reference holds as long as that stack does.
    auto cards = std::make_shared<guanfangVC>();
    cards->setIsType(4);
    nav = std::make_shared<ui::NavigationController>(cards);
    ui::key_window().set_root_view_controller(nav);
    return *cards;
  }
  static void fillIn(guanfangVC& screen, const std::string& number, const std::string& password) {
    type_into(*screen.edit1, number);
    type_into(*screen.edit2, password);
  }
  // Sends the card and waits for the reply's alert.
  static void send(guanfangVC& screen) {
    ASSERT_TRUE(ui::tap(*screen.sendBut));
    // Any alert on screen ends the wait. An earlier one has to be dismissed before the next
    // send(), or this would return before the new reply.
    ASSERT_TRUE(wait_for([] { return ui::modal_alert_shown(); }));
  }

  // The account's balance on the server, in yuan with two decimals: the tests share its cards.
  static std::string serverBalance() {
    // The server keeps the balance in fen. 1205 becomes "12.05": the two-digit format keeps the
    // zero that a plain remainder of 5 would lose.
    const auto rows = server->query("select printf('%d.%02d', yue_fen / 100, yue_fen % 100) from accounts "
                                    "where zhanghao='" + std::string(kNumber) + "'");
    return rows.empty() ? "" : rows[0][0];
  }

  // Doesn't own the screen; the navigation stack does. A test that uses the screen after a reply
  // has popped it must hold a shared pointer of its own.
  guanfangVC* cards = nullptr;  // the last one opened from the channels
};

TEST_F(GuanfangVCTest, TheScreenNamesTheAccountAndWarnsBelowTheButton) {
  ASSERT_TRUE(openFromChannels(1, 2));
  guanfangVC& screen = *cards;
  EXPECT_EQ(screen.navigation_item().title(), "使用充值卡充值");
  EXPECT_EQ(screen.label1->text, "您将为当前账户13912345678充值");
  EXPECT_EQ(screen.label1->frame.x, 0);
  EXPECT_EQ(screen.label1->frame.width, 320);
  EXPECT_EQ(screen.label2->frame.x, 4);
  // Placed relative to the button, so the warning has to move with it.
  EXPECT_EQ(screen.label2->frame.y, screen.sendBut->frame.y + 30);
  EXPECT_EQ(screen.label2->text,
            "特别提示：\n　　使用充值卡充值时，请务必看清楚充值卡上的信息，严格按照充值卡内容认真填写！"
            "若因您填写的充值卡相应信息错误而造成的损失，我们不为此承担责任。");
  EXPECT_EQ(screen.sendBut->background_image().name, "butbg2");
  EXPECT_EQ(screen.sendBut->background_image(ui::ControlState::Highlighted).name, "butbg4");
  EXPECT_EQ(screen.sendBut->title_color(ui::ControlState::Highlighted), screen.sendBut->title_color());
  // Both fields ask the same screen about their edits, and it has to tell them apart because their
  // limits differ.
  EXPECT_EQ(screen.edit1->delegate, &screen);
  EXPECT_EQ(screen.edit2->delegate, &screen);
}

TEST_F(GuanfangVCTest, TypingStopsAt20DigitsAnd16CharactersAPasteIsTakenWhole) {
  guanfangVC& screen = openAsTabRoot();
  // Each is one short of its limit. The password is counted in characters: two Chinese ones and 13
  // letters make 15, although they take 19 bytes in UTF-8.
  const std::string nineteen = "1234567890123456789", fifteen = "密码abcdefghijklm";
  // Typing stops at 20 digits, but a paste is only refused when the field is already full or the
  // text holds a non-digit. With 19 digits present, pasting "12345" is taken whole and gives 24.
  const Input number_inputs[] = {
      {"typed past the limit", "", false, "12345678901234567890123", "12345678901234567890"},
      {"typed letters and a wide digit", "", false, "12a3 ４", "123"},
      {"pasted under the limit", nineteen, true, "12345", nineteen + "12345"},
      {"pasted into a full field", nineteen + "0", true, "1", nineteen + "0"},
      {"pasted with a sign", "1", true, "2-3", "1"},
  };
  for (const Input& input : number_inputs) {
    SCOPED_TRACE(input.what);
    enter(*screen.edit1, input);
    EXPECT_EQ(screen.edit1->text, input.after);
  }
  // The same rule with 16 characters and no check for digits: typing keeps the two Chinese
  // characters and 14 letters, while a paste of 13 onto 15 gives 28.
  const Input password_inputs[] = {
      {"typed past the limit", "", false, "密码abcdefghijklmnopqrst", "密码abcdefghijklmn"},
      {"pasted under the limit", fifteen, true, "nopqrstuvwxyz", fifteen + "nopqrstuvwxyz"},
      {"pasted into a full field", fifteen + "n", true, "o", fifteen + "n"},
  };
  for (const Input& input : password_inputs) {
    SCOPED_TRACE(input.what);
    enter(*screen.edit2, input);
    EXPECT_EQ(screen.edit2->text, input.after);
  }
  EXPECT_TRUE(screen.edit2->delete_backward()) << "a deletion is always taken";
  EXPECT_FALSE(screen.edit1->clears_on_begin_editing) << "switched off by the first edit";
  EXPECT_FALSE(screen.edit2->clears_on_begin_editing);
}

TEST_F(GuanfangVCTest, AnEmptyFieldIsRefusedBeforeAnythingIsSent) {
  guanfangVC& screen = openAsTabRoot();
  struct Case {
    const char* number;
    const char* password;
    const char* alert;
  };
  // The number is checked before the password, so with both fields empty the alert speaks of the
  // number only.
  for (const Case& c : {Case{"", "", "提示/请输入正确的充值卡号！/确定"}, Case{"", "123", "提示/请输入正确的充值卡号！/确定"},
                        Case{"123", "", "提示/请输入密码！/确定"}}) {
    SCOPED_TRACE(c.alert);
    screen.edit1->text = c.number;
    screen.edit2->text = c.password;
    // Gives a field the focus first; otherwise there would be no keyboard for the send button to
    // dismiss.
    ASSERT_TRUE(ui::tap(*screen.edit2));
    ASSERT_TRUE(ui::tap(*screen.sendBut));
    EXPECT_EQ(ui::first_responder(), nullptr) << "the keyboard goes first";
    EXPECT_EQ(alerts(), std::vector<std::string>{c.alert});
    ui::AlertView::shown().front()->tap_button("确定");
  }
  // Asked once after the loop, so it covers all three refusals.
  EXPECT_TRUE(sent("mchongzhi").empty());
}

TEST_F(GuanfangVCTest, AGoodCardTopsUpReturnsToTheAmountsAndAUsedOneIsRefused) {
  ASSERT_TRUE(openFromChannels(3, 2));  // China Mobile, 50 yuan
  guanfangVC& screen = *cards;
  fillIn(screen, kMobileCard, kMobilePassword);
  send(screen);
  const auto card = sent("mchongzhi");
  ASSERT_EQ(card.size(), 1u);
  EXPECT_EQ(card[0].path, "/kq/IOSClientRechargeCard");
  // The channel row gives the type "1" and the amount row the face value "50"; both go out as
  // strings, not numbers.
  EXPECT_EQ(card[0].body, (json{{"action", "mchongzhi"}, {"banbenhao", gAppVersion}, {"kahao", kMobileCard},
                                {"kaleixing", "1"}, {"mianzhi", "50"}, {"mima", kMobilePassword}, {"zhanghao", kNumber}}))
      << "the card's password as \"mima\"; the account's is not sent";
  // Read after the alert, when the card has been credited, and not worked out from 12.30 plus 50,
  // because other tests may have topped up the same account.
  const std::string balance = serverBalance();
  EXPECT_EQ(alerts(), std::vector<std::string>{" 充值结果/充值成功，余额:" + balance + "元/确定"});
  EXPECT_EQ(gYue, "￥" + balance);
  EXPECT_EQ(record_on_disk()["yue"], "￥" + balance);
  // The reply closes two screens at once, the card screen and the channel list.
  EXPECT_EQ(nav->top(), amounts.get());

  // Dismissed first, because the second send() waits for an alert and would take this one for its
  // answer.
  ui::AlertView::shown().front()->tap_button("确定");
  ASSERT_TRUE(openFromChannels(3, 2));
  guanfangVC& again = *cards;
  // The same card again: the server has marked it as used, so this attempt has to be refused with
  // the balance of the first one unchanged.
  fillIn(again, kMobileCard, kMobilePassword);
  send(again);
  EXPECT_EQ(alerts(), std::vector<std::string>{" 充值结果/充值卡无效或已使用/确定"});
  EXPECT_EQ(gYue, "￥" + balance);
  EXPECT_EQ(nav->top(), &again) << "a refused card stays with what was typed";
  EXPECT_EQ(again.edit1->text, kMobileCard);
  EXPECT_EQ(again.edit2->text, kMobilePassword);
}

TEST_F(GuanfangVCTest, ABadCardChangesNothing) {
  ASSERT_TRUE(openFromChannels(3, 3));
  guanfangVC& screen = *cards;
  fillIn(screen, "11112222333344445555", "wrong");
  send(screen);
  EXPECT_EQ(alerts(), std::vector<std::string>{" 充值结果/充值卡无效或已使用/确定"});
  EXPECT_EQ(gYue, "￥12.30");
  EXPECT_EQ(record_on_disk()["yue"], "￥12.30");
  EXPECT_EQ(nav->top(), &screen);
}

TEST_F(GuanfangVCTest, TheTestServerTabRootSendsBothPasswordsAndStays) {
  // The mode and the address are set before the screen is made. In this mode the request goes to
  // another path, and "mima" carries the account's password while the card's moves to "cmima".
  gServerMode = 1;
  gBaseURL = server->base_url_mode1();
  guanfangVC& screen = openAsTabRoot();
  EXPECT_EQ(screen.leftButton, nullptr);
  fillIn(screen, kOwnCard, kOwnPassword);
  send(screen);
  const auto card = sent("mchongzhi");
  ASSERT_EQ(card.size(), 1u);
  EXPECT_EQ(card[0].path, "/QVN60/servletCardRecharge");
  // No amount was chosen on the way here, so the face value is "0"; the type "4" is the one
  // openAsTabRoot() set.
  EXPECT_EQ(card[0].body, (json{{"action", "mchongzhi"}, {"banbenhao", gAppVersion}, {"cmima", kOwnPassword},
                                {"kahao", kOwnCard}, {"kaleixing", "4"}, {"mianzhi", "0"},
                                {"mima", kPassword}, {"zhanghao", kNumber}}));
  const std::string balance = serverBalance();
  EXPECT_EQ(alerts(), std::vector<std::string>{" 充值结果/充值成功，余额:" + balance + "元/确定"});
  EXPECT_EQ(gYue, "￥" + balance);
  EXPECT_EQ(nav->top(), &screen) << "as a tab root the screen stays";
}

TEST_F(GuanfangVCTest, TheBalanceIsTakenOnlyWhenTheReplyHoldsOne) {
  struct Case {
    json replystr;
    std::string yue;
  };
  // A balance counts only if it follows the marker, ends in "元" and is above zero. "20.00" without
  // the "元" is not read, and 0.00 and -5.00 are read but not taken, so 12.30 stays. A reply that
  // is a number is shown as text and gives no balance.
  const std::vector<Case> cases = {
      {"充值成功，余额:12.35元", "￥12.35"},
      {"充值成功，余额：8.5元", "￥8.5"},
      {"余额100元", "￥100"},
      {"充值成功，余额", "￥12.30"},
      {"充值成功，余额：", "￥12.30"},
      {"充值成功，余额:20.00", "￥12.30"},
      {"充值成功，余额:0.00元", "￥12.30"},
      {"充值成功，余额:-5.00元", "￥12.30"},
      {"充值成功", "￥12.30"},
      {"", "￥12.30"},
      {1234, "￥12.30"},
  };
  ASSERT_TRUE(openFromChannels(3, 5));
  // Each reply pops the screen; the test keeps it to push it again.
  auto screen_kept = std::static_pointer_cast<guanfangVC>(cards->shared_from_this());
  guanfangVC& screen = *screen_kept;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replystr.dump());
    gYue = "￥12.30";
    // An earlier case may have saved its own balance, so the record goes back to 12.30 together
    // with the global.
    save_record({{"userName", kNumber}, {"yue", gYue}});
    // The card is refused; the reply says otherwise.
    server->set_control({{"result", "ok"}, {"replystr", {{"mchongzhi", c.replystr}}}});
    fillIn(screen, "11112222333344445555", "any");
    send(screen);
    EXPECT_EQ(gYue, c.yue);
    EXPECT_EQ(record_on_disk()["yue"], c.yue);
    // Asking a JSON number for a string throws, so the text of the one numeric case is written out
    // here.
    const std::string shown = c.replystr.is_string() ? c.replystr.get<std::string>() : "1234";
    EXPECT_EQ(alerts(), std::vector<std::string>{" 充值结果/" + shown + "/确定"}) << "the reply as it is";
    EXPECT_EQ(nav->top(), amounts.get()) << "popped whether or not a balance was read";
    ui::AlertView::shown().front()->tap_button("确定");
    nav->push(screen_kept, false);
    // One screen object serves all the cases, so its fields are emptied to let the next case start
    // like the first.
    screen.edit1->text.clear();
    screen.edit2->text.clear();
  }
}

TEST_F(GuanfangVCTest, NoAnswerLeavesEverythingAsItWas) {
  ASSERT_TRUE(openFromChannels(3, 2));
  guanfangVC& screen = *cards;
  // The server holds the request for two seconds and gives no reply, so the alert comes from the
  // app itself.
  server->set_control({{"fail", "no_answer"}, {"hang_seconds", 2}});
  fillIn(screen, kMobileCard, kMobilePassword);
  send(screen);
  EXPECT_EQ(alerts(), std::vector<std::string>{"提示/未连接到服务器！/确定"});
  EXPECT_EQ(gYue, "￥12.30");
  // The screen stays open, so the card can be sent again.
  EXPECT_EQ(nav->top(), &screen);
}

}  // namespace
