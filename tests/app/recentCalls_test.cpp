// The recent calls of the dial screen used as a person would: added by each call, listed newest
// first, deleted, cleared, called again, kept per account in the user defaults across restarts.
#include "app/recentCalls.h"

#include <ctime>

#include <gtest/gtest.h>

#include "app/CustomCell.h"
#include "dial_fixture.h"

namespace {

using app_test::kNumber;
using app_test::kPassword;
using nlohmann::json;

class RecentCallsTest : public app_test::DialFixture {
 protected:
  void SetUp() override {
    DialFixture::SetUp();
    gDefCall = 0;
  }
  // The rows as they read: number, way and name, time, duration.
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (int r = 0; r < dial->tableView->number_of_rows(0); ++r) {
      auto cell = std::dynamic_pointer_cast<CustomCell>(dial->tableView->cell_at({0, r}));
      out.push_back(cell->nameLabel->text + "|" + cell->decLabel->text + "|" + cell->miaoLabel->text);
    }
    return out;
  }
  bool footer_shown() const { return !dial->tableView->footer_view()->hidden; }
  static json stored() { return platform::UserDefaults::standard().object_for_key(gUserName); }
  // A new process: the user defaults read from their file again, a new tab shell.
  void restart() {
    platform::UserDefaults::reset_standard();
    ui::reset_screen_for_testing();
    open_tabs();
  }
};

TEST_F(RecentCallsTest, EachCallIsListedNewestFirstAndStoredUnderTheAccount) {
  open_tabs();
  EXPECT_FALSE(footer_shown());
  EXPECT_TRUE(stored().is_null());
  dial->allCall("13800001111", "李四");
  const json first = stored();
  ASSERT_EQ(first.size(), 1u) << "the first call makes the key";
  EXPECT_EQ(first[0], (json{{"fangshi", "回拨"}, {"tel", "13800001111"}, {"name", "李四"},
                            {"time", recentCalls::timeText(platform::clock_wall_seconds())}, {"timerStr", "0秒"}}));
  gDefCall = 1;
  dial->allCall("13900002222", "");
  dial->dismiss(false);  // the in-call screen writes its "0秒"
  EXPECT_EQ(rows(), (std::vector<std::string>{"13900002222|直拨 |0秒", "13800001111|回拨 李四|"}));
  EXPECT_TRUE(footer_shown());
  auto footer = std::static_pointer_cast<ui::Label>(dial->tableView->footer_view());
  EXPECT_EQ(footer->text, "\n 温馨提示：向左滑动某行通话记录，可以删除该行。");
  EXPECT_EQ(footer->number_of_lines, 2);
  EXPECT_TRUE(dial->tableView->scrolled_to_top());
  auto cell = std::dynamic_pointer_cast<CustomCell>(dial->tableView->cell_at({0, 0}));
  EXPECT_EQ(cell->timeLabel->text, first[0]["time"]);
  EXPECT_EQ(cell->frame.height, 50);

  restart();
  EXPECT_EQ(rows(), (std::vector<std::string>{"13900002222|直拨 |0秒", "13800001111|回拨 李四|"}))
      << "kept across a restart";
}

TEST_F(RecentCallsTest, TheTimeIsTheTwelveHourClockWithoutAMark) {
  ::setenv("TZ", "Asia/Shanghai", 1);
  ::tzset();
  // Beijing time: 2026-03-05 14:15, 2026-11-20 09:05 and 00:30.
  const std::pair<int64_t, const char*> cases[] = {
      {1772691300, "03月05日 02:15"}, {1795136700, "11月20日 09:05"}, {1795105800, "11月20日 12:30"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(recentCalls::timeText(seconds), text);
  ::unsetenv("TZ");
  ::tzset();
}

TEST_F(RecentCallsTest, ACallBackNeverShowsADurationAndOddEntriesAreLeftAsLoaded) {
  recentCalls::store(kNumber, json::array({{{"fangshi", "回拨"}, {"tel", "1"}, {"name", "a"}, {"timerStr", "5秒"}},
                                           "not an entry",
                                           {{"fangshi", "直拨"}, {"tel", "2"}, {"name", "b"}, {"timerStr", "1分5秒"}}}));
  open_tabs();
  EXPECT_EQ(rows(), (std::vector<std::string>{"1|回拨 a|", "||", "2|直拨 b|1分5秒"}));
}

TEST_F(RecentCallsTest, SwipingDeletesARowAndClearingAsksFirst) {
  open_tabs();
  dial->saveCall(true, "13800001111", "李四");
  dial->saveCall(true, "13800002222", "王五");
  dial->tableView->swipe_delete({0, 0});
  EXPECT_EQ(rows(), std::vector<std::string>{"13800001111|回拨 李四|"});
  EXPECT_EQ(stored().size(), 1u);
  dial->tableView->swipe_delete({0, 0});
  EXPECT_TRUE(rows().empty());
  EXPECT_FALSE(footer_shown());
  EXPECT_EQ(stored(), json::array()) << "an empty list stays stored";

  dial->saveCall(true, "13800001111", "李四");
  ASSERT_TRUE(ui::tap(*dial->leftButton));
  EXPECT_EQ(shown_alerts(), std::vector<std::string>{"确认/清除最近通话记录？/否,是,"});
  ASSERT_TRUE(tap_alert_button("否"));
  EXPECT_EQ(rows().size(), 1u);
  EXPECT_EQ(stored().size(), 1u);
  ASSERT_TRUE(ui::tap(*dial->leftButton));
  ASSERT_TRUE(tap_alert_button("是"));
  EXPECT_TRUE(rows().empty());
  EXPECT_FALSE(footer_shown());
  EXPECT_FALSE(platform::UserDefaults::standard().has_key(kNumber)) << "the key is removed";
}

// A row is called again as it reads: the name without the way in front, so an entry typed on
// the keypad passes "键盘拨号" on and one without a name passes "".
TEST_F(RecentCallsTest, SelectingARowCallsItAgain) {
  open_dial_pad();
  type_digits("13800001111");
  ASSERT_TRUE(tap_call_key());
  dial->allCall("13800002222", "");
  dial->allCall("13800003333", "回拨 王五");
  for (int row : {2, 2, 2}) ASSERT_TRUE(dial->tableView->select_row({0, row}));
  const json list = stored();
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list[2]["name"], "键盘拨号");
  EXPECT_EQ(list[1]["name"], "");
  EXPECT_EQ(list[0]["name"], "王五") << "every way in front of the name is removed";
  EXPECT_EQ(list[0]["tel"], "13800003333");
  EXPECT_FALSE(dial->tableView->cell_at({0, 2})->selected);
}

TEST_F(RecentCallsTest, TwoAccountsKeepListsOfTheirOwn) {
  open_tabs();
  dial->saveCall(true, "13800001111", "李四");
  log_in(app_test::kNoRateNumber, app_test::kNoRatePassword, 0);
  restart();
  EXPECT_TRUE(rows().empty());
  dial->saveCall(true, "13800002222", "王五");
  log_in(kNumber, kPassword, 0);
  restart();
  EXPECT_EQ(rows(), std::vector<std::string>{"13800001111|回拨 李四|"});
  EXPECT_EQ(recentCalls::load(app_test::kNoRateNumber).size(), 1u);
}

// The in-call screen writes a duration into the stored list; the next appearance shows it.
TEST_F(RecentCallsTest, ADurationWrittenElsewhereShowsAtTheNextAppearance) {
  open_tabs();
  gDefCall = 1;
  dial->allCall("13800001111", "李四");
  dial->dismiss(false);  // the in-call screen goes: it writes its duration and says the list changed
  EXPECT_TRUE(gRecentsChanged);
  recentCalls::setNewestDuration(kNumber, "1分15秒");
  tabs->set_selected_index(1);
  tabs->set_selected_index(0);
  EXPECT_EQ(rows(), std::vector<std::string>{"13800001111|直拨 李四|1分15秒"});
  EXPECT_TRUE(dial->tableView->scrolled_to_top());
}

}  // namespace
