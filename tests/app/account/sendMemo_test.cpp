// Feedback typed and sent as a person would, against the account-server simulator: the input
// limits, the message delivered with the system version, and where the screen goes after.
#include "app/account/sendMemo.h"

#include <gtest/gtest.h>

#include "account_screen_fixture.h"
#include "platform/uikit/touch.h"

namespace {

class SendMemoTest : public app_test::AccountScreenTest {
 protected:
  std::shared_ptr<sendMemo> open() {
    screen = push(std::make_shared<sendMemo>());
    return screen;
  }
  // Types the message and taps "提 交".
  void send(const std::string& message) {
    ASSERT_TRUE(ui::tap(*screen->memo));
    screen->memo->type(message);
    ASSERT_TRUE(ui::tap(*screen->sendBut));
  }

  std::shared_ptr<sendMemo> screen;
};

TEST_F(SendMemoTest, TheMessageStopsAt139CharactersAndReturnOnlyHidesTheKeyboard) {
  open();
  auto title = std::dynamic_pointer_cast<ui::Label>(screen->navigation_item().title_view());
  EXPECT_EQ(title->text, "意见反馈");
  EXPECT_EQ(screen->memo->border_width, 0.6);
  EXPECT_EQ(screen->memo->corner_radius, 5);
  EXPECT_EQ(screen->memo->content_inset_top, 5) << "below iOS 7";
  EXPECT_EQ(screen->sendBut->frame.x, (320 - 96) / 2);
  EXPECT_EQ(screen->sendBut->title(ui::ControlState::Highlighted), "提 交");
  EXPECT_EQ(screen->sendBut->title_color(ui::ControlState::Highlighted), ui::Color::rgb(50, 79, 133));

  ui::TextView& memo = *screen->memo;
  ASSERT_TRUE(ui::tap(memo));
  EXPECT_EQ(memo.type(std::string(130, 'a')), 130u);
  EXPECT_FALSE(memo.replace({130, 0}, "意见意见意见意见意见")) << "a paste reaching 140 is refused whole";
  EXPECT_TRUE(memo.replace({130, 0}, "意见意见意见意见意"));
  EXPECT_EQ(ui::utf16_length(memo.text), 139u);
  EXPECT_EQ(memo.type("b"), 0u);
  EXPECT_FALSE(memo.replace({0, 1}, "c")) << "the replaced character is not deducted";
  EXPECT_TRUE(memo.replace({138, 1}, "")) << "deleting is always allowed";
  EXPECT_EQ(memo.type("d"), 1u);

  EXPECT_TRUE(memo.is_first_responder());
  EXPECT_EQ(memo.type("\n"), 0u);
  EXPECT_FALSE(memo.is_first_responder());
  EXPECT_EQ(memo.text.find('\n'), std::string::npos);
}

TEST_F(SendMemoTest, TenCharactersAreSentWithTheSystemVersionAndReturnToTheRoot) {
  platform::Settings::shared().set("device.systemVersion", "8.1");
  open();
  EXPECT_EQ(screen->memo->content_inset_top, 0);
  send("音质很好，资费便宜！");
  ASSERT_TRUE(answered(1));
  const auto requests = new_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/m_ios_FeedBack.jsp");
  EXPECT_EQ(requests[0].body,
            R"({"action":"feedback","banbenhao":"1.0","fb_content":"音质很好，资费便宜！    我的IOS版本是8.1",)"
            R"("mima":"pw123456","zhanghao":"13912345678"})");
  EXPECT_EQ(server->query("select content from feedback order by rowid desc limit 1"),
            (std::vector<std::vector<std::string>>{{"音质很好，资费便宜！    我的IOS版本是8.1"}}));
  EXPECT_EQ(nav->top(), root.get());
  EXPECT_EQ(alerts(), std::vector<std::string>{"提示/感谢您的反馈！/确定"});
  EXPECT_EQ(screen->memo->text, "音质很好，资费便宜！");
}

TEST_F(SendMemoTest, ShortMessagesRefusalsAndFailuresKeepTheScreenAndTheMessage) {
  struct Case {
    const char* what;
    std::string message;
    std::string password;
    std::string base_url;
    size_t requests;  // that reached the simulator
    std::string alert;
  };
  const std::vector<Case> cases = {
      {"nine characters", "音质很好，资费便宜", app_test::kPassword, server->base_url_mode0(), 0,
       "提示/提意见至少要10个字符以上哦！/确定"},
      {"refused", "音质很好，资费便宜！", "wrong", server->base_url_mode0(), 1, "提示/帐号或密码错误/确定"},
      {"no connection", "音质很好，资费便宜！", app_test::kPassword, "http://127.0.0.1:1/", 0,
       "提示/未连接到服务器！/确定"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui::AlertView::dismiss_all_for_testing();
    nav->pop_to_root(false);
    requests_before = server->requests().size();
    gPassword = c.password;
    gBaseURL = c.base_url;
    open();
    send(c.message);
    ASSERT_TRUE(wait_for([] { return !ui::AlertView::shown().empty() && tipsMsg::sharedManager().closeYes; }));
    EXPECT_EQ(new_requests().size(), c.requests);
    EXPECT_EQ(alerts(), std::vector<std::string>{c.alert});
    EXPECT_EQ(nav->top(), screen.get());
    EXPECT_EQ(screen->memo->text, c.message);
  }
}

TEST_F(SendMemoTest, AsTheReviewAccountsTabRootItStaysAfterDelivery) {
  screen = std::make_shared<sendMemo>();
  auto tab = std::make_shared<ui::NavigationController>(screen);
  ui::key_window().set_root_view_controller(tab);
  EXPECT_EQ(screen->leftButton, nullptr);
  send("音质很好，资费便宜！好评");
  ASSERT_TRUE(answered(1));
  EXPECT_EQ(tab->top(), screen.get());
  EXPECT_EQ(alerts(), std::vector<std::string>{"提示/感谢您的反馈！/确定"});
}

}  // namespace
