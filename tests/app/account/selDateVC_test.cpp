// The date-range call list: the two dates and their pickers, and FinancialList's request for the
// chosen dates, against the account-server simulator.
#include "app/account/selDateVC.h"

#include <gtest/gtest.h>

#include "account_screen_fixture.h"
#include "app/account/FinancialList.h"
#include "platform/uikit/touch.h"

namespace {

using app_test::kPinnedWallSeconds;
constexpr int64_t kDay = 86'400;

class SelDateTest : public app_test::AccountScreenTest {
 protected:
  std::shared_ptr<selDateVC> open() {
    screen = selDateVC::openOn(*nav);
    return screen;
  }
  ui::DatePicker* picker() {
    return dynamic_cast<ui::DatePicker*>(screen->view().view_with_tag(selDateVC::kPickerTag));
  }
  ui::View* cover() { return screen->view().view_with_tag(selDateVC::kCoverTag); }
  void tap_done() {
    ui::View* done = cover() ? ui::find_text(*cover(), "完成") : nullptr;
    ASSERT_NE(done, nullptr);
    ASSERT_TRUE(ui::tap(*done));
  }
  // Opens the button's picker, turns the wheels to the day and closes it.
  void choose(ui::Button& button, int64_t wall_seconds) {
    ASSERT_TRUE(ui::tap(button));
    picker()->pick(wall_seconds);
    tap_done();
  }

  std::shared_ptr<selDateVC> screen;
};

TEST_F(SelDateTest, StartsThirtyDaysBackEndsTodayAndThePickersOpenAtTheirOwnDays) {
  open();
  EXPECT_EQ(nav->top(), screen.get());
  EXPECT_EQ(screen->view().background, ui::Color::white());
  EXPECT_EQ(screen->date1, "2014-04-20");
  EXPECT_EQ(screen->date2, "2014-05-20");
  EXPECT_EQ(screen->dateBegin->title(), "2014年04月20日　　");
  EXPECT_EQ(screen->dateEnd->title(), "2014年05月20日　　");
  EXPECT_EQ(screen->dateBegin->background_image(ui::ControlState::Highlighted), ui::Image::named("combobox"));

  // The start picker opens at 7 days back; closing it untouched keeps the start.
  ASSERT_TRUE(ui::tap(*screen->dateBegin));
  ASSERT_NE(cover(), nullptr);
  EXPECT_EQ(picker()->date(), kPinnedWallSeconds - 7 * kDay);
  EXPECT_EQ(picker()->mode, ui::DatePicker::Mode::Date);
  EXPECT_EQ(screen->view().view_with_tag(selDateVC::kPanelTag)->frame.y, screen->view().frame.height - 260);
  EXPECT_FALSE(screen->dateBegin->enabled);
  EXPECT_FALSE(ui::tap(*screen->dateEnd)) << "the cover takes every touch";
  tap_done();
  EXPECT_EQ(cover(), nullptr);
  EXPECT_TRUE(screen->dateBegin->enabled);
  EXPECT_EQ(screen->date1, "2014-04-20");

  // The end picker opens at today, and each turn of the wheels is taken before "完成".
  ASSERT_TRUE(ui::tap(*screen->dateEnd));
  EXPECT_EQ(picker()->date(), kPinnedWallSeconds);
  picker()->pick(kPinnedWallSeconds - 10 * kDay);
  EXPECT_EQ(screen->date2, "2014-05-10");
  EXPECT_EQ(screen->dateEnd->title(), "2014年05月10日　　");
  EXPECT_EQ(screen->date1, "2014-04-20");
  tap_done();

  // Shown again, the end is today again.
  nav->push(std::make_shared<ui::ViewController>(), false);
  nav->pop(false);
  EXPECT_EQ(screen->date2, "2014-05-20");
  EXPECT_EQ(screen->dateEnd->title(), "2014年05月20日　　");
  EXPECT_EQ(screen->date1, "2014-04-20");
}

TEST_F(SelDateTest, TheListAsksForTheChosenDatesAndItsBackButtonReturnsToTheRoot) {
  open();
  choose(*screen->dateBegin, kPinnedWallSeconds - 19 * kDay);
  choose(*screen->dateEnd, kPinnedWallSeconds - 10 * kDay);
  ASSERT_TRUE(ui::tap(*screen->sendBut));
  auto list = std::dynamic_pointer_cast<FinancialList>(nav->view_controllers().back());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->view().background, ui::Color::white());
  auto title = std::dynamic_pointer_cast<ui::Label>(list->navigation_item().title_view());
  EXPECT_EQ(title->text, "试用标题");
  EXPECT_EQ(list->tableView->frame.height, 568 - 149);

  step(0.3);
  ASSERT_TRUE(answered(1));
  const auto requests = new_requests();
  EXPECT_EQ(requests[0].path, "/QVN2013/GetCallList.jsp");
  EXPECT_EQ(requests[0].body, R"({"action":"getcalllistt","banbenhao":"1.0","jiezhi":"2014-05-10","mima":"pw123456",)"
                              R"("qishi":"2014-05-01","zhanghao":"13912345678"})");
  EXPECT_EQ(alerts(),
            std::vector<std::string>{
                "提示/[{'beijiao':'777','riqishijian':'2014-05-01 09:30:00','shichang':'65','koufei':'0.20'},"
                "{'beijiao':'13912345678','riqishijian':'2014-05-10 18:05:00','shichang':'120','koufei':'0.30'},"
                "{}]/确定"});
  EXPECT_EQ(list->tableView->number_of_rows(0), 0);

  ASSERT_TRUE(ui::AlertView::shown().front()->tap_button("确定"));
  ASSERT_TRUE(ui::tap(*list->leftButton));
  EXPECT_EQ(nav->top(), root.get());
}

TEST_F(SelDateTest, TheListShowsWhatTheServerSaysWhateverTheResult) {
  struct Case {
    const char* what;
    nlohmann::json control;
    std::string password;
    std::string base_url;
    std::string alert;
  };
  const std::vector<Case> cases = {
      {"refused", {}, "wrong", server->base_url_mode0(), "提示/帐号或密码错误/确定"},
      {"not JSON", {{"fail", "not_json"}}, app_test::kPassword, server->base_url_mode0(), "提示//确定"},
      {"no connection", {}, app_test::kPassword, "http://127.0.0.1:1/", "提示/未连接到服务器！/确定"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui::AlertView::dismiss_all_for_testing();
    server->set_control(c.control);
    gPassword = c.password;
    gBaseURL = c.base_url;
    // A start after the end goes out as chosen.
    auto list = std::make_shared<FinancialList>();
    list->date1 = "2014-05-10";
    list->date2 = "2014-05-01";
    push(list);
    step(0.3);
    ASSERT_TRUE(wait_for([] { return !ui::AlertView::shown().empty(); }));
    EXPECT_EQ(alerts(), std::vector<std::string>{c.alert});
    nav->pop_to_root(false);
  }
  const auto requests = new_requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0].body.find(R"("jiezhi":"2014-05-01","mima":"wrong","qishi":"2014-05-10")"), std::string::npos);
}

TEST_F(SelDateTest, TextFieldsStopAtSixteenCharactersAndReturnHidesTheKeyboard) {
  open();
  auto field = ui::make<ui::TextField>(ui::Rect{20, 300, 280, 30});
  field->clears_on_begin_editing = true;
  field->delegate = screen.get();
  screen->view().add_subview(field);
  ASSERT_TRUE(ui::tap(*field));
  EXPECT_EQ(field->type("12345678901234567890"), 16u);
  EXPECT_FALSE(field->clears_on_begin_editing);
  EXPECT_TRUE(field->delete_backward());
  EXPECT_TRUE(field->replace({15, 0}, "abc")) << "judged on the length before the change";
  EXPECT_EQ(ui::utf16_length(field->text), 18u);
  field->press_return();
  EXPECT_FALSE(field->is_first_responder());
}

}  // namespace
