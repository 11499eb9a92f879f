// The tariff and help pages fetched from the account-server simulator, as the "更多" tab opens
// them, in both server modes.
#include "app/account/webVC.h"

#include <gtest/gtest.h>

#include "account_screen_fixture.h"

namespace {

class WebVCTest : public app_test::AccountScreenTest {
 protected:
  // As the "更多" tab opens a page: title and path set, tab bar hidden, then the push.
  std::shared_ptr<webVC> open(const std::string& title, const std::string& path) {
    auto page = std::make_shared<webVC>();
    page->hides_bottom_bar_when_pushed = true;
    page->setNavTitle(title);
    page->setUrlStr(path);
    return push(page);
  }
  bool loaded(const webVC& page) {
    return wait_for([&] { return !page.web->loading(); });
  }
};

TEST_F(WebVCTest, ThePagesComeFromTheBaseAddressOfTheServerMode) {
  struct Case {
    const char* title;
    const char* path;
    std::string base_url;
    const char* served_path;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"资费说明", "m/ratedesc.jsp", server->base_url_mode0(), "/m/ratedesc.jsp", "国内通话每分钟0.10元"},
      {"常见问题及帮助", "m/FAQ.jsp", server->base_url_mode0(), "/m/FAQ.jsp", "常见问题及帮助"},
      {"常见问题及帮助", "m/FAQ.jsp", server->base_url_mode1(), "/QVN60/m/FAQ.jsp", "常见问题及帮助"},
  };
  size_t requests = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.served_path);
    nav->pop_to_root(false);
    gBaseURL = c.base_url;
    auto page = open(c.title, c.path);
    EXPECT_EQ(std::dynamic_pointer_cast<ui::Label>(page->navigation_item().title_view())->text, c.title);
    EXPECT_EQ(page->web->frame.height, 568 - 44);
    step(0.29);
    EXPECT_TRUE(page->web->request_url().empty());
    step(0.01);
    EXPECT_EQ(page->web->request_url(), c.base_url + c.path);
    EXPECT_TRUE(page->web->scales_pages_to_fit);
    ASSERT_TRUE(loaded(*page));
    EXPECT_EQ(page->web->status(), 200);
    EXPECT_NE(page->web->page_text().find(c.text), std::string::npos);
    const auto served = new_requests();
    ASSERT_EQ(served.size(), ++requests);
    EXPECT_EQ(served.back().method, "GET");
    EXPECT_EQ(served.back().path, c.served_path);
  }
}

TEST_F(WebVCTest, AnAddressIsPercentEscapedAsUTF8) {
  platform::Settings::shared().set("device.systemVersion", "7.0");
  auto page = open("帮助", "m/帮助 页.jsp?q=1#top");
  EXPECT_EQ(page->web->frame.height, 568 - 44 - 20);
  step(0.3);
  EXPECT_EQ(page->web->request_url(), server->base_url_mode0() + "m/%E5%B8%AE%E5%8A%A9%20%E9%A1%B5.jsp?q=1#top");
  ASSERT_TRUE(loaded(*page));
  EXPECT_EQ(page->web->status(), 404);
  EXPECT_EQ(new_requests().back().path, "/m/%E5%B8%AE%E5%8A%A9%20%E9%A1%B5.jsp?q=1");
}

}  // namespace
