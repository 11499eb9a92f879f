/*
 * Checks how credentials are stored in a core and which one a lookup by realm and user returns.
 * The tests work on a bare CallCore without any server: they fill its list through add and then
 * query find_auth_info. An exact realm wins over a credential without one, and an ambiguous
 * request finds nothing.
 */
#include "SipEngine/core/auth_info.h"

#include <gtest/gtest.h>

#include "SipEngine/core/call_core.h"
#include "log_capture.h"

namespace {

class AuthInfoList : public ::testing::Test {
 protected:
  ~AuthInfoList() override { core_clear_auth_infos(&core_); }
  // core_add_auth_info stores a copy, so the local object is destroyed right after; the stored one
  // belongs to the core until the fixture clears the list.
  void add(const char* user, const char* realm, const char* password = "pw") {
    AuthInfo* info = auth_info_new(user, nullptr, password, nullptr, realm);
    core_add_auth_info(&core_, info);
    auth_info_destroy(info);
  }
  CallCore core_;
};

TEST_F(AuthInfoList, NewCopiesOnlyNonEmptyTexts) {
  AuthInfo* info = auth_info_new("1001", "", "pw1001", "", nullptr);
  EXPECT_STREQ(info->username, "1001");
  EXPECT_EQ(info->userid, nullptr);
  EXPECT_EQ(info->ha1, nullptr);
  EXPECT_EQ(info->realm, nullptr);
  EXPECT_EQ(info->use_count, 0);
  EXPECT_EQ(info->works, 0);
  auth_info_destroy(info);
}

TEST_F(AuthInfoList, CredentialWithoutRealmServesEveryRealmUnlessAnExactOneExists) {
  add("1001", nullptr, "any");
  ASSERT_NE(find_auth_info(&core_, "127.0.0.1", "1001"), nullptr);
  EXPECT_STREQ(find_auth_info(&core_, "127.0.0.1", "1001")->password, "any");
  EXPECT_EQ(find_auth_info(&core_, "127.0.0.1", "1002"), nullptr);
  // The general credential was added first, so this shows that the exact realm wins by its match
  // and not by its place in the list.
  add("1001", "127.0.0.1", "exact");
  EXPECT_STREQ(find_auth_info(&core_, "127.0.0.1", "1001")->password, "exact");
  EXPECT_STREQ(find_auth_info(&core_, "other.realm", "1001")->password, "any");
}

// Quotes around a realm are ignored on either side, the stored or the requested one. The rest is
// compared whole, so a longer realm with the same beginning does not match.
TEST_F(AuthInfoList, QuotedAndUnquotedRealmsMatch) {
  add("1001", "\"voip.example\"", "quoted");
  add("1002", "voip.example", "plain");
  EXPECT_STREQ(find_auth_info(&core_, "voip.example", "1001")->password, "quoted");
  EXPECT_STREQ(find_auth_info(&core_, "\"voip.example\"", "1002")->password, "plain");
  EXPECT_EQ(find_auth_info(&core_, "voip.example.net", "1002"), nullptr);
}

TEST_F(AuthInfoList, SeveralCredentialsForOneUserAndNoRealmFindNone) {
  add("1001", "realm-a");
  add("1001", "realm-b");
  LogCapture log;
  // Without a realm nothing decides between the two entries, so the lookup logs the conflict and
  // returns null instead of taking the first.
  EXPECT_EQ(find_auth_info(&core_, nullptr, "1001"), nullptr);
  EXPECT_TRUE(log.contains("There are several auth info for username '1001'"));
  EXPECT_NE(find_auth_info(&core_, "realm-b", "1001"), nullptr);
}

TEST_F(AuthInfoList, AddingForTheSameRealmAndUserReplacesAndResetsUseCount) {
  add("1001", "127.0.0.1", "old");
  AuthInfo* stored = find_auth_info(&core_, "127.0.0.1", "1001");
  stored->use_count = 3;
  stored->works = 1;
  add("1001", "127.0.0.1", "new");
  EXPECT_EQ(bctbx_list_size(core_.auth_infos), 1u);
  // Looked up afresh, because the pointer taken before the replacement may no longer be valid.
  AuthInfo* replaced = find_auth_info(&core_, "127.0.0.1", "1001");
  EXPECT_STREQ(replaced->password, "new");
  EXPECT_EQ(replaced->use_count, 0);
  EXPECT_EQ(replaced->works, 0);
}

}  // namespace
