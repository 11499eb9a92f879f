/*
 * Each getter is checked against the shared settings store: first the default with the key unset,
 * then the value a test puts there, which must show on the very next call. The store is one object
 * for the whole process, so each key is removed after use to keep it from changing later tests.
 */
#include "app/app_settings.h"

#include <gtest/gtest.h>

#include "platform/foundation/settings.h"

namespace {

TEST(AppSettings, ShippedValuesStayOnThisMachineUntilASettingMovesThem) {
  auto& settings = platform::Settings::shared();
  EXPECT_EQ(app_settings::normalBaseURL(), "http://127.0.0.1:8088/");
  EXPECT_EQ(app_settings::testBaseURL(), "http://127.0.0.1:8088/QVN60/");
  EXPECT_EQ(app_settings::sipServerAddress(), "127.0.0.1");
  EXPECT_EQ(app_settings::sipServerPort(), 5070);
  settings.set("normalBaseURL", "http://127.0.0.1:9000/");
  EXPECT_EQ(app_settings::normalBaseURL(), "http://127.0.0.1:9000/");
  settings.remove("normalBaseURL");

  // The bounds of a usable port: 65535 is kept, while 65536 and 0 fall back to 5070, and so does
  // text that is not wholly a number, such as "50 70".
  const std::vector<std::pair<std::string, int>> ports = {
      {"5080", 5080}, {"65535", 65535}, {"65536", 5070}, {"0", 5070}, {"-1", 5070}, {"50 70", 5070}, {"port", 5070}};
  for (const auto& [text, port] : ports) {
    settings.set("sipServerPort", text);
    EXPECT_EQ(app_settings::sipServerPort(), port) << text;
  }
  settings.remove("sipServerPort");

  settings.set("reviewAccountPrefix", "1990000");
  EXPECT_TRUE(app_settings::reviewAccount("19900001234"));
  EXPECT_FALSE(app_settings::reviewAccount("13912345678"));
  settings.set("reviewAccountPrefix", "");
  EXPECT_FALSE(app_settings::reviewAccount("13912345678")) << "no prefix, no review account";
  settings.remove("reviewAccountPrefix");
}

}  // namespace
