/*
 * Drives the process-wide Application and Settings objects the way the system would and reads the
 * result back: state changes, local notifications, device flags, the keep-alive handler, URL
 * opening and values loaded from a file. Both are shared singletons, so what one test leaves
 * behind is visible to the next. That is why the state returns to Active, the URL handler is
 * cleared and the bundle and device keys are removed.
 */
#include "platform/foundation/application.h"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/foundation/bundle.h"
#include "platform/foundation/settings.h"
#include "testing/support/peer_process.h"

namespace {

using platform::Application;
using platform::ApplicationState;

TEST(Application, StateNotificationsAndDeviceFlags) {
  Application& app = Application::shared();
  // Holds only while no earlier test in the process has left another state behind.
  EXPECT_EQ(app.state(), ApplicationState::Active);
  app.set_state(ApplicationState::Background);
  platform::LocalNotification incoming;
  incoming.alert_body = "Incoming Call 1001";
  incoming.alert_action = "Answer";
  incoming.has_action = true;
  incoming.user_info = {{"type", "0"}, {"from", "1001"}};
  app.schedule_local_notification(incoming);
  ASSERT_EQ(app.scheduled_local_notifications().size(), 1u);
  EXPECT_EQ(app.scheduled_local_notifications()[0].user_info.at("from"), "1001");
  app.cancel_all_local_notifications();
  EXPECT_TRUE(app.scheduled_local_notifications().empty());
  app.set_state(ApplicationState::Active);

  app.set_proximity_state(true);
  EXPECT_FALSE(app.proximity_state()) << "not watched while monitoring is off";
  app.set_proximity_monitoring_enabled(true);
  app.set_proximity_state(true);
  EXPECT_TRUE(app.proximity_state());
  // Switching monitoring off is enough to make the true reading above read as false; no new
  // reading is set.
  app.set_proximity_monitoring_enabled(false);
  EXPECT_FALSE(app.proximity_state());
  app.set_idle_timer_disabled(true);
  EXPECT_TRUE(app.idle_timer_disabled());

  int kept_alive = 0;
  app.set_keep_alive_timeout(600, [&] { ++kept_alive; });
  // Runs the handler on demand, so the test does not wait for the 600 s timeout.
  app.run_keep_alive_handler();
  EXPECT_EQ(kept_alive, 1);
  app.open_url("itms-apps://itunes.apple.com/app/id123");
  EXPECT_EQ(app.opened_urls().back(), "itms-apps://itunes.apple.com/app/id123");
}

TEST(Application, OpenUrlReachesTheRegisteredHandler) {
  Application& app = Application::shared();
  EXPECT_FALSE(app.handle_open_url("AlipaySdkKavoro://safepay/?x")) << "no handler yet";
  std::vector<std::string> opened;
  app.set_open_url_handler([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  EXPECT_TRUE(app.handle_open_url("AlipaySdkKavoro://safepay/?x"));
  EXPECT_EQ(opened, std::vector<std::string>{"AlipaySdkKavoro://safepay/?x"});
  // An empty function unregisters the handler, which refers to the local vector and must not stay
  // behind it. The next URL is then refused and the vector keeps its one entry.
  app.set_open_url_handler({});
  EXPECT_FALSE(app.handle_open_url("AlipaySdkKavoro://safepay/?y"));
  EXPECT_EQ(opened.size(), 1u);
}

TEST(Settings, BundleAndDeviceValuesFromAFile) {
  testing_support::TempDir dir;
  std::ofstream(dir.file("settings.json"))
      << R"({"bundle.version":"1.0.7","bundle.shortVersion":"1.0","device.name":"KavoroTest","n":5})";
  auto& settings = platform::Settings::shared();
  ASSERT_TRUE(settings.load_file(dir.file("settings.json")));
  EXPECT_EQ(platform::bundle_main().version, "1.0.7");
  EXPECT_EQ(platform::device_current().name, "KavoroTest");
  EXPECT_EQ(settings.get("n", "none"), "none") << "only text values";
  EXPECT_FALSE(settings.load_file(dir.file("missing.json")));
  // Removed because later tests share these settings; without its key the version falls back to
  // "1.0", as checked next.
  for (const char* key : {"bundle.version", "bundle.shortVersion", "device.name"}) settings.remove(key);
  EXPECT_EQ(platform::bundle_main().version, "1.0");
}

}  // namespace
