/*
 * Runs the shared password store both inside a keyring session and without one. SOFTPHONE_KEYRING
 * picks which of the two tests does its work, and the other skips itself. The fixture collects log
 * lines while a test runs, so the keyring case can demand silence and the other a warning without
 * the password in it. The store outlives a test, so teardown removes the password before the next
 * one reads it.
 */
#include "platform/security/credential_store.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/foundation/log.h"
#include "testing/support/files.h"

namespace {

using platform::security::CredentialStore;
using testing_support::files_holding;

bool keyring_session() { return std::getenv("SOFTPHONE_KEYRING") != nullptr; }

class CredentialStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::log_set_sink([this](platform::LogLevel, const std::string& line) { log_lines.push_back(line); });
  }
  void TearDown() override {
    CredentialStore::shared().remove_password();
    // The sink installed in SetUp captures this fixture, so it has to be replaced before the
    // fixture is destroyed.
    platform::log_set_sink({});
  }
  std::vector<std::string> log_lines;
};

TEST_F(CredentialStoreTest, KeepsTheOnePasswordInTheSecretService) {
  if (!keyring_session()) GTEST_SKIP() << "runs in the keyring session (security_keyring_test)";
  CredentialStore& store = CredentialStore::shared();
  EXPECT_EQ(store.password(), "");
  EXPECT_TRUE(store.set_password("first-pw-123"));
  // A second set replaces the first password instead of adding one, and the non-ASCII characters
  // must come back byte for byte.
  EXPECT_TRUE(store.set_password("pw-秘密-456"));
  EXPECT_TRUE(store.secret_service_available());
  EXPECT_EQ(store.password(), "pw-秘密-456");
  store.remove_password();
  EXPECT_EQ(store.password(), "");
  EXPECT_TRUE(log_lines.empty());
}

TEST_F(CredentialStoreTest, WithoutSecretServiceThePasswordStaysInMemoryOnly) {
  if (keyring_session()) GTEST_SKIP() << "needs a session without Secret Service";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kavoro-test-bus", 1);
  const char* home = std::getenv("HOME");
  CredentialStore& store = CredentialStore::shared();
  EXPECT_FALSE(store.set_password("memory-only-pw-789"));
  EXPECT_FALSE(store.secret_service_available());
  EXPECT_EQ(store.password(), "memory-only-pw-789");
  ASSERT_FALSE(log_lines.empty()) << "a warning says the password is not kept";
  for (const auto& line : log_lines) EXPECT_EQ(line.find("memory-only-pw-789"), std::string::npos) << line;
  if (home) {
    EXPECT_TRUE(files_holding(std::string(home) + "/.config", "memory-only-pw-789").empty());
    EXPECT_TRUE(files_holding(std::string(home) + "/.local", "memory-only-pw-789").empty());
  }
  store.remove_password();
  EXPECT_EQ(store.password(), "");
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  EXPECT_FALSE(store.set_password("x")) << "no session bus at all: never autolaunch one";
}

}  // namespace
