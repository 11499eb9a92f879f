// The payment and call records of the last 30 days, pushed as the "更多" tab pushes them, against
// the account-server simulator, with names from a contacts database of the test's own.
#include <fstream>

#include <gtest/gtest.h>

#include "account_screen_fixture.h"
#include "app/HandleSQLite.h"
#include "app/account/callRecordVC.h"
#include "app/account/jiaofeiVC.h"
#include "platform/uikit/touch.h"

namespace {

using nlohmann::json;
using Rows = std::vector<std::vector<std::string>>;

// Reads the labels of the cells the table hands out, not the data behind them, so the tests
// compare what a user would see. The cast is unchecked: a cell of another kind would be a null
// pointer here.
Rows payment_rows(const jiaofeiVC& screen) {
  Rows rows;
  for (int i = 0; i < screen.tableView->number_of_rows(0); ++i) {
    auto cell = std::dynamic_pointer_cast<jiaofeiCell>(screen.tableView->cell_at({0, i}));
    rows.push_back({cell->label1->text, cell->label2->text, cell->label3->text});
  }
  return rows;
}

Rows call_rows(const callRecordVC& screen) {
  Rows rows;
  for (int i = 0; i < screen.tableView->number_of_rows(0); ++i) {
    auto cell = std::dynamic_pointer_cast<recordCell>(screen.tableView->cell_at({0, i}));
    rows.push_back({cell->label1->text, cell->label2->text, cell->label3->text, cell->label4->text});
  }
  return rows;
}

// A screen without a label as its title view gives an empty text, which then fails the comparison
// in the test instead of crashing it.
std::string title_of(ui::ViewController& screen) {
  auto label = std::dynamic_pointer_cast<ui::Label>(screen.navigation_item().title_view());
  return label ? label->text : "";
}

// What becomes of the screen for each reply: the rows it shows, or back to the root.
struct OddReply {
  const char* what;
  json control;
  bool back_to_root;
  Rows rows;
};

class RecordsTest : public app_test::AccountScreenTest {
 protected:
  // Each reply to a newly pushed list, no alert whatever it is.
  template <class Screen>
  void check_odd_replies(const std::vector<OddReply>& cases, Rows (*rows_of)(const Screen&)) {
    // Counts over all the cases, because answered() is given the total of requests so far and not
    // one per case.
    size_t requests = 0;
    for (const OddReply& c : cases) {
      SCOPED_TRACE(c.what);
      // Clears the previous case's screen first, so that finding the root on top afterwards can
      // only mean that the new screen left by itself.
      nav->pop_to_root(false);
      server->set_control(c.control);
      // This shared pointer keeps the screen alive when the reply sends it back to the root, so
      // its rows can still be read.
      auto screen = push(std::make_shared<Screen>());
      // The lists send their request 0.3 s after being pushed; the first test below pins that
      // delay.
      step(0.3);
      ASSERT_TRUE(answered(++requests));
      EXPECT_EQ(nav->top() == root.get(), c.back_to_root);
      EXPECT_EQ(rows_of(*screen), c.rows);
      EXPECT_TRUE(alerts().empty());
    }
  }
  // The phone's contacts: 李四 has the number the account called; the service line's number is
  // also saved under a name of its own.
  void import_contacts() {
    const std::string path = dir.file("contacts.vcf");
    // The numbers are written with hyphens and spaces on purpose: the lookup has to match them
    // with the bare digits that the server sends, such as 13912345678.
    std::ofstream(path) << "BEGIN:VCARD\nVERSION:3.0\nN:李;四;;;\nTEL:139-1234-5678\nEND:VCARD\n"
                           "BEGIN:VCARD\nVERSION:3.0\nN:;客服;;;\nTEL:021 8000 2\nEND:VCARD\n";
    use_address_book(path);
    ASSERT_EQ(HandleSQLite().addNO(), 2);
  }
};

TEST_F(RecordsTest, PaymentsOfTheLast30DaysAsTheServerListsThem) {
  auto screen = push(std::make_shared<jiaofeiVC>());
  EXPECT_EQ(title_of(*screen), "最近缴费记录");
  EXPECT_NE(ui::find_text(screen->view(), "　号码　　　　　　　　　 金额　　　　　　　　　渠道"), nullptr);
  auto footer = std::dynamic_pointer_cast<ui::Label>(screen->tableView->footer_view());
  ASSERT_NE(footer, nullptr);
  EXPECT_EQ(footer->text, "\n 温馨提示：只能查询30天内的记录。");
  EXPECT_EQ(screen->tableView->frame.height, 568 - 88 - 20);
  EXPECT_FALSE(screen->tableView->allows_selection);

  // At 0.29 s nothing may have been sent, and the remaining 0.01 s completes the 0.3 s delay.
  step(0.29);
  EXPECT_TRUE(new_requests().empty());
  step(0.01);
  ASSERT_TRUE(answered(1));
  const auto requests = new_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/QVN2013/GetRechargeList.jsp");
  // The calendar day 30 days back to tomorrow, in the device's time zone.
  EXPECT_EQ(requests[0].body,
            R"({"action":"getrechargelist","banbenhao":"1.0","jiezhi":"2014-05-21","qishi":"2014-04-20",)"
            R"("zhanghao":"13912345678"})");
  // The server's range leaves out the payment of the 19th and the other account's.
  EXPECT_EQ(payment_rows(*screen),
            (Rows{{"2014-04-20\n08:00:00", "20元", "alipay"}, {"2014-05-01\n09:30:00", "50元", "card"}}));
  EXPECT_TRUE(alerts().empty());
  EXPECT_EQ(nav->top(), screen.get());
}

TEST_F(RecordsTest, CallsNamedFromTheContactsAndTheServiceNumbersByTheirEnding) {
  // The contacts have to be in the database before the list is filled, since the names come from
  // there.
  import_contacts();
  platform::Settings::shared().set("device.systemVersion", "7.1");
  auto screen = push(std::make_shared<callRecordVC>());
  EXPECT_EQ(title_of(*screen), "最近通话记录");
  EXPECT_NE(ui::find_text(screen->view(), "　被叫号码　　　　　起始时间　　　　时长　　　　扣费"), nullptr);
  EXPECT_EQ(screen->tableView->frame.height, 568 - 88 - 20 - 20);
  step(0.3);
  ASSERT_TRUE(answered(1));
  const auto requests = new_requests();
  EXPECT_EQ(requests[0].path, "/QVN2013/GetCallList.jsp");
  EXPECT_EQ(requests[0].body, R"({"action":"getcalllist","banbenhao":"1.0","jiezhi":"2014-05-21","qishi":"2014-04-20",)"
                              R"("zhanghao":"13912345678"})");
  // 777 has no contact and stands alone, 13912345678 gets its contact's name on the line above it,
  // and 02180002 ends in 80002, which wins over the name 客服 saved for the same number.
  EXPECT_EQ(call_rows(*screen), (Rows{{"777", "2014-05-01\n09:30:00", "65", "0.20元"},
                                      {"李四\n13912345678", "2014-05-10\n18:05:00", "120", "0.30元"},
                                      {"官方语音测试\n02180002", "2014-05-21\n07:00:00", "30", "0.10元"}}));
  EXPECT_EQ(callRecordVC::FindPhoneEvent("80001"), "官方语音测试");
  EXPECT_EQ(callRecordVC::FindPhoneEvent("139123456780"), "") << "a number found by its exact text only";
  auto cell = screen->tableView->cell_at({0, 0});
  EXPECT_EQ(cell->background, ui::Color::clear());
  EXPECT_NE(ui::find_text(*cell, "777"), nullptr);
}

// The table hands a reloaded row the cell another row showed: a row that is not a record empties
// the labels the cell held for a record.
TEST_F(RecordsTest, ARowThatIsNotARecordEmptiesTheCellItReuses) {
  auto payments = push(std::make_shared<jiaofeiVC>());
  step(0.3);
  ASSERT_TRUE(answered(1));
  nav->pop_to_root(false);
  auto calls = push(std::make_shared<callRecordVC>());
  step(0.3);
  ASSERT_TRUE(answered(2));
  // Both screens are handled through their common base, which owns the table and its data.
  for (RecordListVC* screen : std::initializer_list<RecordListVC*>{payments.get(), calls.get()}) {
    ASSERT_GE(screen->tabledata.size(), 2u);
    auto shown = screen->tableView->cell_at({0, 0});
    // A JSON string in place of an object: every member read from it comes back as empty text.
    screen->tabledata.front() = "x";
    screen->tableView->reload_data();
    // Reuse has to be shown first. In a fresh cell the labels would be empty anyway, and the
    // checks below would prove nothing about clearing.
    EXPECT_EQ(screen->tableView->cell_at({0, 0}), shown) << "the same cell again";
  }
  EXPECT_EQ(payment_rows(*payments).front(), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(call_rows(*calls).front(), (std::vector<std::string>{"", "", "", ""}));
}

TEST_F(RecordsTest, NoConnectionShowsTheAlertAndAnEmptyList) {
  // Nothing is expected to listen on this port, so the connection fails. It must be set before the
  // screen is pushed and sends its request.
  gBaseURL = "http://127.0.0.1:1/";
  auto screen = push(std::make_shared<callRecordVC>());
  step(0.3);
  ASSERT_TRUE(wait_for([] { return !ui::AlertView::shown().empty(); }));
  EXPECT_EQ(alerts(), std::vector<std::string>{"提示/未连接到服务器！/确定"});
  // Without a connection the screen stays open with an empty list, unlike a reply that contains no
  // list, which leads back to the root.
  EXPECT_EQ(screen->tableView->number_of_rows(0), 0);
  EXPECT_EQ(nav->top(), screen.get());
}

TEST_F(RecordsTest, OddPaymentRepliesAreCutFromTheWholeReplyText) {
  const std::string one = "{'riqi':'2014-05-01','shijian':'09:30:00','jinE':'50','qudao':'card'}";
  auto whole = [](const std::string& text) { return json{{"reply_text", {{"getrechargelist", text}}}}; };
  const Rows one_row = {{"2014-05-01\n09:30:00", "50元", "card"}};
  // The cut runs from the first [ of the whole reply, so "[注意" in another field spoils the list
  // after it. Such an unreadable list leaves the screen open and empty, as does a refused reply;
  // only a message without any list goes back to the root.
  const std::vector<OddReply> cases = {
      {"a number as the amount",
       whole(
           R"({"result":"ok","replystr":"[{'riqi':'2014-05-01','shijian':'09:30:00','jinE':50,'qudao':'card'},{}]"})"),
       false, one_row},
      {"one character", whole(R"({"result":"ok","replystr":"0"})"), false, {}},
      {"a message, no list", whole(R"({"result":"ok","replystr":"暂无缴费记录"})"), true, {}},
      {"refused with a list", whole(R"({"result":"fail","replystr":"[)" + one + R"(]"})"), false, {}},
      {"a [ in another field first",
       whole(R"({"result":"ok","tips":"[注意","replystr":"[)" + one + R"(]"})"),
       false,
       {}},
      {"a ] inside a value",
       whole(R"({"result":"ok","replystr":"[{'riqi':'2014]05-01','shijian':'09:30:00'}]"})"),
       false,
       {}},
      {"a ] before the [", whole(R"({"result":"ok","tips":"]","replystr":"[)" + one + R"(]"})"), false, {}},
      {"an element that is not an object",
       whole(R"({"result":"ok","replystr":"[)" + one + R"(,'x']"})"),
       false,
       {one_row[0], {"", "", ""}}},
      {"an empty list", whole(R"({"result":"ok","replystr":"[]"})"), false, {}},
      {"not JSON", whole("<html>[系统维护中]</html>"), false, {}},
  };
  check_odd_replies<jiaofeiVC>(cases, payment_rows);
}

TEST_F(RecordsTest, OddCallRepliesAreCutFromReplystr) {
  auto replystr = [](const std::string& text) { return json{{"replystr", {{"getcalllist", text}}}}; };
  // Here only replystr is searched, so the "[{}]" in another field isn't found and the screen goes
  // back to the root. Line breaks become spaces, which makes "6\n5" read "6 5"; the space between
  // date and time is then shown as a line break, whichever of the two the server sent.
  const std::vector<OddReply> cases = {
      {"line breaks inside values",
       replystr("[{'beijiao':'777','riqishijian':'2014-05-01\n09:30:00','shichang':'6\n5','koufei':'0.20'},{}]"),
       false,
       {{"777", "2014-05-01\n09:30:00", "6 5", "0.20元"}}},
      {"no brackets in replystr, some elsewhere",
       json{{"reply_text", {{"getcalllist", R"({"result":"ok","tips":"[{}]","replystr":"暂无通话记录"})"}}}},
       true,
       {}},
      {"a ] inside a value", replystr("[{'beijiao':'7]77','riqishijian':'2014-05-01 09:30:00'}]"), false, {}},
      {"a ] before the [", replystr("]无[{'beijiao':'777'}]"), false, {}},
      {"an element that is not an object",
       replystr("[{'beijiao':'777','riqishijian':'2014-05-01 09:30:00','shichang':'65','koufei':'0.20'},7]"),
       false,
       {{"777", "2014-05-01\n09:30:00", "65", "0.20元"}, {"", "", "", ""}}},
  };
  // The type is named explicitly, as the helper needs it to create the screen, and call_rows must
  // take that same type.
  check_odd_replies<callRecordVC>(cases, call_rows);
}

}  // namespace
