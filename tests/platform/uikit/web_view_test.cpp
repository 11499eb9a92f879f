/*
 * Loads one page from a local account server and one from a dead address, turning the main run
 * loop until each load ends and reading the outcome from delegate counters.
 */
#include "platform/uikit/web_view.h"

#include <gtest/gtest.h>

#include "account_server_peer.h"
#include "platform/foundation/run_loop.h"

namespace {

class PageWatcher : public ui::WebViewDelegate {
 public:
  void web_view_did_finish_load(ui::WebView&) override { ++finished; }
  void web_view_did_fail_load(ui::WebView&, const std::string&) override { ++failed; }
  int finished = 0, failed = 0;
};

TEST(WebView, LoadsThePageItIsGiven) {
  app_test::AccountServerPeer server;
  ASSERT_TRUE(server.running()) << server.log();
  auto web = ui::make<ui::WebView>(ui::Rect{0, 0, 320, 480});
  PageWatcher watcher;
  web->delegate = &watcher;
  web->scales_pages_to_fit = true;
  web->load_request(server.base_url_mode0() + "m/FAQ.jsp");
  EXPECT_TRUE(web->loading());
  // Loading also ends on failure, so the checks below tell which outcome it was.
  ASSERT_TRUE(platform::RunLoop::main().run_until([&] { return !web->loading(); }, 10));
  EXPECT_EQ(watcher.finished, 1);
  EXPECT_EQ(web->status(), 200);
  EXPECT_NE(web->page_text().find("常见问题及帮助"), std::string::npos);

  // Nothing is expected to listen on loopback port 1, so the connection fails without needing an
  // outside network.
  web->load_request("http://127.0.0.1:1/m/ratedesc.jsp");
  ASSERT_TRUE(platform::RunLoop::main().run_until([&] { return !web->loading(); }, 10));
  EXPECT_EQ(watcher.failed, 1);
}

}  // namespace
