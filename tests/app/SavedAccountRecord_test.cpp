// The saved account record as the other screens use it: one key rewritten only while the record
// exists, a changed password kept beside it, a logout removing both.
#include "app/SavedAccountRecord.h"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/foundation/user_defaults.h"
#include "platform/security/credential_store.h"
#include "testing/support/peer_process.h"

namespace {

using nlohmann::json;
using platform::security::CredentialStore;

class SavedAccountRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", home.file("config").c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kavoro-bus", 1);
    platform::UserDefaults::reset_standard();
    CredentialStore::shared().remove_password();
  }
  void TearDown() override {
    CredentialStore::shared().remove_password();
    platform::UserDefaults::reset_standard();
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  json defaults_file() const {
    std::ifstream in(home.file("config/kavoro/defaults.json"));
    return json::parse(in, nullptr, false);
  }
  testing_support::TempDir home{"record-home"};
};

TEST_F(SavedAccountRecordTest, WritersChangeTheRecordOnlyWhileItExists) {
  EXPECT_FALSE(SavedAccountRecord::setValue("yue", "￥3.00"));
  EXPECT_FALSE(SavedAccountRecord::setPassword("changed-1"));
  EXPECT_FALSE(SavedAccountRecord::exists());
  EXPECT_EQ(CredentialStore::shared().password(), "");

  SavedAccountRecord::save({{"userName", "13912345678"}, {"defCall", 3}}, "first-pw");
  EXPECT_TRUE(SavedAccountRecord::setValue("defCall", 1));
  EXPECT_TRUE(SavedAccountRecord::setValue("quhao", "010"));
  EXPECT_TRUE(SavedAccountRecord::setPassword("changed-1"));
  EXPECT_EQ(defaults_file()["zizao"], (json{{"userName", "13912345678"}, {"defCall", 1}, {"quhao", "010"}}));
  EXPECT_EQ(SavedAccountRecord::password(), "changed-1");

  SavedAccountRecord::remove();
  EXPECT_FALSE(defaults_file().contains("zizao"));
  EXPECT_EQ(SavedAccountRecord::password(), "");
}

TEST_F(SavedAccountRecordTest, AnEarlierRecordsPasswordMovesToTheCredentialStore) {
  platform::UserDefaults::standard().set_object("zizao", {{"userName", "13912345678"}, {"password", "old-pw-7"}});
  EXPECT_EQ(SavedAccountRecord::password(), "old-pw-7");
  EXPECT_EQ(defaults_file()["zizao"], (json{{"userName", "13912345678"}}));
  EXPECT_EQ(CredentialStore::shared().password(), "old-pw-7");

  // Not a text: nothing to move, but it leaves the record all the same.
  platform::UserDefaults::standard().set_object("zizao", {{"userName", "13912345678"}, {"password", 1234}});
  EXPECT_EQ(SavedAccountRecord::password(), "old-pw-7");
  EXPECT_FALSE(defaults_file()["zizao"].contains("password"));

  platform::UserDefaults::standard().set_object("zizao", "not a dictionary");
  EXPECT_FALSE(SavedAccountRecord::exists());
}

TEST_F(SavedAccountRecordTest, TypedReadsTakeWhatTheScreensExpectAndNothingElse) {
  const json record = {{"text", "1"}, {"number", 2}, {"yes", true}, {"no", false},   {"zero", 0},
                       {"real", 1.5}, {"huge", 1e300}, {"list", json::array({1})}, {"null", nullptr}};
  struct Case {
    const char* key;
    std::string text;
    bool flag;
    int integer;
  };
  const std::vector<Case> cases = {
      {"text", "1", false, 0}, {"number", "", true, 2}, {"yes", "", true, 0},  {"no", "", false, 0},
      {"zero", "", false, 0},  {"real", "", true, 1},   {"huge", "", true, 0}, {"list", "", false, 0},
      {"null", "", false, 0},  {"absent", "", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(SavedAccountRecord::text(record, c.key), c.text);
    EXPECT_EQ(SavedAccountRecord::flag(record, c.key), c.flag);
    EXPECT_EQ(SavedAccountRecord::integer(record, c.key), c.integer);
  }
}

}  // namespace
