// The amount list and the payment channels, used as a person would against the simulator.
#include "app/account/page3VC.h"

#include "app/AppDelegateOpenURL.h"
#include "app/account/chongzhika.h"
#include "app/account/guanfangVC.h"
#include "platform/foundation/application.h"
#include "platform/foundation/log.h"
#include "platform/payments/payment_screen.h"
#include "recharge_fixture.h"

namespace {

using platform::payments::PaymentScreen;
using recharge_test::json;
using recharge_test::kNumber;

// Follows a recharge from the amount list through the channel list to a payment package or a card
// screen, and checks the requests, the balance, the alerts and the screen left on top.
// chooseAmount() opens the channels for an amount, pay() taps a channel row and waits for the
// package's screen, and choose() presses a result button there. What the simulator answers is
// steered with set_control(), which the tests clear again so that the next case gets ordinary
// replies.
constexpr int kBankCardRow = 0;
// The first two channel rows start a payment package. Rows 2 to 5 open the card screen instead, so
// pay() is not for them.
constexpr int kWalletRow = 1;

class Page3VCTest : public recharge_test::RechargeFixture {
 protected:
  // Chooses the amount of the row and waits for the channel screen's texts; false when it did
  // not open.
  bool chooseAmount(int row) {
    tapRow(*amounts->tableView, row);
    step(0.1);
    // Null when another screen is on top, which is how a caller learns that the channels did not
    // open.
    channels = top<chongzhika>();
    return channels != nullptr;
  }
  // The package screen shown over everything, if any.
  static PaymentScreen* packageScreen() {
    // The cast gives null when the topmost screen is not a package's, so this also serves to ask
    // whether one is open.
    return dynamic_cast<PaymentScreen*>(platform::payments::topmostScreen());
  }
  // Starts the channel's payment and waits for the package's screen.
  PaymentScreen* pay(chongzhika& screen, int row) {
    tapRow(*screen.tableView, row);
    // The wait also ends when an alert comes instead of the package, so the result can be null
    // even after an answer. Callers check the pointer before using it.
    EXPECT_TRUE(answered([] { return packageScreen() != nullptr; })) << "no reply";
    return packageScreen();
  }
  // A case of its own: the balance as the login left it, a new tab shell, 50 yuan, the channel's
  // package screen.
  PaymentScreen* startAfresh(int row) {
    gYue = "￥12.30";
    // Moves the mark from which sent() counts, so that a loop over results sees only the requests
    // of its own case.
    requests_before = server->requests().size();
    showAmountList();
    // Row 3 is 50 yuan, which the bank card channel sends as "5000" and which lifts the balance
    // from 12.30 to 62.30.
    return chooseAmount(3) ? pay(*channels, row) : nullptr;
  }
  static bool choose(PaymentScreen& screen, const std::string& result) {
    // The button is found by its visible text, so the result names in the tests must match the
    // package screen's labels. An unknown name gives false.
    ui::View* button = ui::find_text(screen.view(), result);
    return button && ui::tap(*button);
  }

  // The service credits a payment on its own; the balance it then answers.
  static json creditedBalance() { return {{"replystr", {{"query", "￥62.30"}}}}; }

  // Doesn't own the screen; the navigation stack does, and each chooseAmount() replaces the
  // pointer.
  chongzhika* channels = nullptr;  // the last one opened
};

TEST_F(Page3VCTest, EightAmountsInTheLookOfTheAccountLists) {
  struct Look {
    const char* version;
    ui::Rect table;
    ui::Color cell;
    bool separator;
  };
  for (const Look& look : {Look{"6.1", {0, 0, 320, 548}, ui::Color::clear(), false},
                           Look{"7.1", {10, 0, 300, 548}, ui::Color::white(), true}}) {
    SCOPED_TRACE(look.version);
    platform::Settings::shared().set("device.systemVersion", look.version);
    // Called after the version is set, so that the list is built anew in the look of that version.
    showAmountList();
    ui::TableView& table = *amounts->tableView;
    EXPECT_EQ(amounts->view().background, ui::Color::rgb(246, 246, 246));
    EXPECT_EQ(table.style, ui::TableView::Style::Grouped);
    EXPECT_FALSE(table.separators);
    EXPECT_EQ(table.background, ui::Color::clear());
    EXPECT_EQ(table.frame.x, look.table.x);
    EXPECT_EQ(table.frame.width, look.table.width);
    EXPECT_EQ(table.frame.height, look.table.height);
    const std::vector<std::string> texts = {"充值10元", "充值20元", "充值30元", "充值50元",
                                            "充值100元", "充值200元", "充值300元", "充值500元"};
    // Has to stop the test on a wrong count, because the loop below uses the row to index the
    // eight texts.
    ASSERT_EQ(table.number_of_rows(0), 8);
    for (int row = 0; row < 8; ++row) {
      auto cell = table.cell_at({0, row});
      EXPECT_EQ(cell->text_label->text, texts[row]);
      EXPECT_EQ(cell->image_view->image.name, "moeny");
      EXPECT_EQ(cell->accessory, ui::CellAccessory::DisclosureIndicator);
      EXPECT_TRUE(cell->text_label->bold);
      EXPECT_EQ(cell->text_label->font_size, 16);
      EXPECT_EQ(cell->text_label->text_color, ui::Color::rgb(85, 85, 85));
      EXPECT_EQ(cell->background, look.cell);
      EXPECT_EQ(cell->frame.height, 44);
      // The separator is searched for among all the subviews by picture and position. Views that
      // are not image views give a null cast and are passed over.
      const bool has_separator = std::any_of(cell->subviews().begin(), cell->subviews().end(), [](const auto& v) {
        auto image = std::dynamic_pointer_cast<ui::ImageView>(v);
        return image && image->image.name == "xian" && image->frame.y == 43 && image->frame.height == 2;
      });
      EXPECT_EQ(has_separator, look.separator);
    }
  }
}

TEST_F(Page3VCTest, AnAmountOpensItsChannelsWithTheAccountAndAmountAbove) {
  for (const char* version : {"6.1", "7.1"}) {
    SCOPED_TRACE(version);
    platform::Settings::shared().set("device.systemVersion", version);
    showAmountList();
    tapRow(*amounts->tableView, 7);
    // Taken without waiting, unlike in chooseAmount(), because the state before the texts arrive
    // is checked first.
    channels = top<chongzhika>();
    ASSERT_TRUE(channels);
    EXPECT_FALSE(amounts->tableView->cell_at({0, 7})->selected) << "the chosen row is deselected";
    EXPECT_EQ(channels->jine(), 500);
    EXPECT_EQ(channels->view().background, ui::Color::white());
    EXPECT_EQ(channels->navigation_item().title(), "充值方式");
    ASSERT_TRUE(channels->leftButton) << "the back button of a pushed screen";
    ui::TableView& table = *channels->tableView;
    const std::vector<std::string> rows = {"银行卡（含信用卡）", "支付宝安全支付", "中国移动充值卡",
                                           "中国联通充值卡",     "中国电信充值卡", "官方充值卡"};
    ASSERT_EQ(table.number_of_rows(0), 6);
    for (int row = 0; row < 6; ++row) {
      EXPECT_EQ(table.cell_at({0, row})->text_label->text, rows[row]);
      EXPECT_EQ(table.cell_at({0, row})->image_view->image.name, "recharge_icon" + std::to_string(row));
    }
    // The list opens with no header and an empty footer of fixed height; both texts are set a
    // moment later.
    EXPECT_EQ(table.header_view(), nullptr);
    ASSERT_TRUE(table.footer_view());
    EXPECT_EQ(table.footer_view()->frame.height, std::string(version) == "7.1" ? 50 : 80) << "until the texts come";

    step(0.1);
    // Fetched only after the step, since the footer seen above is replaced by a label.
    auto header = std::dynamic_pointer_cast<ui::Label>(table.header_view());
    auto footer = std::dynamic_pointer_cast<ui::Label>(table.footer_view());
    ASSERT_TRUE(header);
    ASSERT_TRUE(footer);
    EXPECT_EQ(header->text, "\n　　你将为当前帐户13912345678充值500元，请从以下列表中选择充值方式");
    EXPECT_EQ(footer->text,
              "特别提示：\n　　使用充值卡充值时，请务必看清楚充值卡上的面额，严格按照充值卡面额认真填写！"
              "若因您填写的充值卡相应信息错误而造成的损失，我们不为此承担责任。");
    for (const auto& label : {header, footer}) {
      EXPECT_EQ(label->font_size, 14);
      // The labels follow the width of the table, which may differ between the two versions.
      EXPECT_EQ(label->frame.width, table.frame.width);
    }
    EXPECT_EQ(header->number_of_lines, 3);
    EXPECT_EQ(footer->number_of_lines, 5);
    ASSERT_TRUE(ui::tap(*channels->leftButton));
    EXPECT_EQ(nav->top(), amounts.get());
  }
}

TEST_F(Page3VCTest, CardRowsOpenTheCardScreenWithTheirTypeAndFaceValue) {
  showAmountList();
  ASSERT_TRUE(chooseAmount(2));  // 30 yuan
  struct Case {
    int row;
    int type;
    int face_value;
  };
  // The type is the row less one: row 2 gives 1 and row 5 gives 4. The three operators' cards
  // carry the chosen 30 yuan as their face value, the official card carries 0.
  for (const Case& c : {Case{2, 1, 30}, Case{3, 2, 30}, Case{4, 3, 30}, Case{5, 4, 0}}) {
    SCOPED_TRACE(c.row);
    tapRow(*channels->tableView, c.row);
    auto* cards = top<guanfangVC>();
    ASSERT_TRUE(cards);
    EXPECT_EQ(cards->isType(), c.type);
    EXPECT_EQ(cards->mianzhi(), c.face_value);
    EXPECT_EQ(cards->view().background, ui::Color::white());
    // Back to the channel list without an animation, so the next row can be tapped at once.
    nav->pop(false);
  }
}

TEST_F(Page3VCTest, TheLargestAmountAsksInFenForTheCardAndInYuanForTheWallet) {
  showAmountList();
  ASSERT_TRUE(chooseAmount(7));
  PaymentScreen* bank = pay(*channels, kBankCardRow);
  ASSERT_TRUE(bank);
  const auto tn = sent("chongzhi");
  ASSERT_EQ(tn.size(), 1u);
  EXPECT_EQ(tn[0].path, "/upmp/gettn");
  // 500 yuan times 100 is 50000 fen, sent as a string.
  EXPECT_EQ(tn[0].body, (json{{"action", "chongzhi"}, {"banbenhao", gAppVersion}, {"chongzhijine", "50000"},
                              {"zhanghao", kNumber}}));
  // The expected number comes from the server's own orders, and the last row is the one just
  // issued.
  const auto issued = server->query("select tn from orders where kind='upmp'");
  ASSERT_FALSE(issued.empty());
  const auto texts = ui::visible_texts(bank->view());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "交易流水号：" + issued.back()[0]), texts.end())
      << "the package starts with the issued transaction number";
  EXPECT_NE(std::find(texts.begin(), texts.end(), "模式：00"), texts.end());
  // Cancelling closes the package and returns to the amount list, which the second half of the
  // test starts from.
  ASSERT_TRUE(choose(*bank, "cancel"));

  ASSERT_TRUE(chooseAmount(7));
  ASSERT_TRUE(pay(*channels, kWalletRow));
  const auto sign = sent("getsign");
  ASSERT_EQ(sign.size(), 1u);
  EXPECT_EQ(sign[0].path, "/msp/sign2");
  // The wallet's request gives the amount in yuan, and names the account "benji" where the bank
  // card's says "zhanghao".
  EXPECT_EQ(sign[0].body, (json{{"action", "getsign"}, {"banbenhao", gAppVersion}, {"benji", kNumber}, {"jine", "500"}}));
}

TEST_F(Page3VCTest, ABankCardResultAlwaysReturnsToTheAmountListOnlySuccessRefreshesTheBalance) {
  struct Case {
    const char* result;
    bool refreshed;
  };
  for (const Case& c : {Case{"success", true}, Case{"fail", false}, Case{"cancel", false}}) {
    SCOPED_TRACE(c.result);
    PaymentScreen* bank = startAfresh(kBankCardRow);
    ASSERT_TRUE(bank);
    EXPECT_EQ(channels->presented(), bank) << "presented over the channel screen";
    EXPECT_EQ(sent("chongzhi").back().body["chongzhijine"], "5000");
    // Set once the package is open and before its result, so a balance query set off by the result
    // already meets the credited amount.
    server->set_control(creditedBalance());
    ASSERT_TRUE(choose(*bank, c.result));
    EXPECT_EQ(packageScreen(), nullptr);
    EXPECT_EQ(nav->top(), amounts.get());
    if (c.refreshed) {
      EXPECT_TRUE(wait_for([] { return gYue == "￥62.30"; })) << "the balance asked again";
    }
    // A refresh that should not happen can't be waited for. Half a second gives a stray query time
    // to show up before the count.
    step(0.5);
    EXPECT_EQ(sent("query").size(), c.refreshed ? 1u : 0u);
    EXPECT_EQ(gYue, c.refreshed ? "￥62.30" : "￥12.30");
    EXPECT_TRUE(alerts().empty()) << "no message";
    server->set_control({});
  }
}

TEST_F(Page3VCTest, OnlyAPaidWalletResultLeavesTheChannelScreenRefreshesAndSaysSo) {
  struct Case {
    const char* result;
    bool paid;
  };
  for (const Case& c : {Case{"success", true}, Case{"fail", false}, Case{"cancel", false}}) {
    SCOPED_TRACE(c.result);
    PaymentScreen* wallet = startAfresh(kWalletRow);
    ASSERT_TRUE(wallet);
    const std::string order = server->query("select tn from orders where kind='msp'").back()[0];
    const auto texts = ui::visible_texts(wallet->view());
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
      // The order number is looked for inside its quotes, so a longer number that merely begins
      // with it doesn't match.
      return t.find("out_trade_no=\"" + order + "\"") != std::string::npos;
    })) << "the package starts with the signed order";
    server->set_control(creditedBalance());
    ASSERT_TRUE(choose(*wallet, c.result));
    if (c.paid) {
      // The screen has changed and the message is up straight after the tap; the balance arrives
      // later, which is why only that is waited for.
      EXPECT_EQ(nav->top(), amounts.get());
      EXPECT_EQ(alerts(), std::vector<std::string>{"提示/充值成功，正在自动刷新余额！/确定"});
      EXPECT_TRUE(wait_for([] { return gYue == "￥62.30"; })) << "the balance asked again";
      // The button shows the amount without the currency sign: "￥62.30" becomes "余额:62.30".
      EXPECT_EQ(dial->rightButton->title(), "余额:62.30") << "and shown on the dial pad";
      // Dismissed here because the next cases expect no alert at all.
      ASSERT_TRUE(ui::AlertView::shown().front()->tap_button("确定"));
    } else {
      step(0.5);
      EXPECT_EQ(nav->top(), channels) << "the channel screen stays, silent";
      EXPECT_TRUE(alerts().empty());
      EXPECT_EQ(gYue, "￥12.30");
    }
    EXPECT_EQ(sent("query").size(), c.paid ? 1u : 0u);
    server->set_control({});
  }
}

TEST_F(Page3VCTest, PaidInTheWalletAppTheResultReturnsThroughTheOpenUrlHandler) {
  // With this set, the result comes back as a URL opened in the app instead of through the
  // package's own screen, so the handler has to be installed before the payment starts.
  platform::Settings::shared().set("payments.walletAppInstalled", "1");
  AppDelegateOpenURL::install();
  std::vector<std::string> lines;
  // Keeps the log lines, because the returned status leaves no other trace to check.
  platform::log_set_sink([&](platform::LogLevel, const std::string& line) { lines.push_back(line); });
  showAmountList();
  ASSERT_TRUE(chooseAmount(0));
  PaymentScreen* wallet = pay(*channels, kWalletRow);
  ASSERT_TRUE(wallet);
  ASSERT_TRUE(choose(*wallet, "success"));
  step(0.5);
  // The sink, the handler and the setting belong to the process, not to this test. The sink also
  // refers to the local lines, so it must be gone before they are.
  platform::log_set_sink({});
  platform::Application::shared().set_open_url_handler({});
  platform::Settings::shared().remove("payments.walletAppInstalled");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "wallet payment returned with status 9000"), lines.end());
  EXPECT_EQ(nav->top(), channels) << "the status is read and not used";
  EXPECT_TRUE(alerts().empty());
  // Unlike a success reported by the package's own screen, this one asks for no balance.
  EXPECT_TRUE(sent("query").empty());
}

TEST_F(Page3VCTest, ARefusedOrUnansweredRequestStartsNoPackage) {
  struct Case {
    const char* what;
    int row;
    json control;
    std::string alert;  // "" for the package screen
  };
  // Only the start of the result is compared, and its case matters: "okay" begins with "ok" and
  // opens the package, while "OK" counts as a refusal. A refusal shows the reply's own text in the
  // alert.
  const std::vector<Case> cases = {
      {"refused transaction number", kBankCardRow, {{"result", "fail"}, {"replystr", {{"chongzhi", "暂停充值"}}}},
       "提示/暂停充值/确定"},
      {"refused order", kWalletRow, {{"result", "OK"}}, "提示/" + std::string(R"(partner="2088000000000000")")},
      {"ok with more after it", kBankCardRow, {{"result", "okay"}}, ""},
      {"no answer", kWalletRow, {{"fail", "no_answer"}, {"hang_seconds", 2}}, "提示/未连接到服务器！/确定"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    showAmountList();
    server->set_control(c.control);
    ASSERT_TRUE(chooseAmount(0));
    tapRow(*channels->tableView, c.row);
    // Ends on a package screen or on an alert, so a refused request doesn't have to run into the
    // time limit.
    ASSERT_TRUE(answered([] { return packageScreen() != nullptr; }));
    server->set_control({});
    if (c.alert.empty()) {
      EXPECT_TRUE(packageScreen());
      EXPECT_TRUE(alerts().empty());
    } else {
      EXPECT_EQ(packageScreen(), nullptr);
      ASSERT_EQ(alerts().size(), 1u);
      // Tests for a beginning, not for the whole text: the alert of the refused order goes on
      // after the partner with the rest of the order.
      EXPECT_EQ(alerts()[0].rfind(c.alert, 0), 0u) << alerts()[0];
      EXPECT_EQ(nav->top(), channels);
    }
    // Removes the package screen or the alert this case left behind, either of which the next case
    // would take for its own answer.
    ui::reset_screen_for_testing();
  }
}

}  // namespace
