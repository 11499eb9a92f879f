// The SIP setup registry and the "SipLogin" provider, on one core: lookups, contexts, the
// display names a login makes, and providers without functions.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "SipEngine/core/auth_info.h"
#include "SipEngine/core/friend.h"
#include "SipEngine/core/sip_setup.h"
#include "tests/SipEngine/core/core_fixture.h"
#include "tests/SipEngine/core/log_capture.h"

namespace {

TEST(SipSetup, LookupIgnoresCaseAndWarnsForUnknownNames) {
  CoreFixture core;
  ASSERT_NE(nullptr, core.core);
  // The lower-case name finds "SipLogin", and the provider is already initialised when the lookup
  // returns it.
  SipSetup* provider = sip_setup_lookup("siplogin");
  ASSERT_NE(nullptr, provider);
  EXPECT_STREQ("SipLogin", provider->name);
  EXPECT_TRUE(provider->initialised);
  EXPECT_EQ(0x20u, provider->capabilities);
  LogCapture log;
  EXPECT_EQ(nullptr, sip_setup_lookup("ldap"));
  EXPECT_TRUE(log.contains("no ldap setup manager declared."));
}

// Gives each test a core, an account that wants to register, and a "SipLogin" context on that
// account. The core is a member, so it exists before the constructor body uses it and is destroyed
// only after the destructor body has freed the context.
class SipLoginTest : public ::testing::Test {
 protected:
  SipLoginTest() {
    account = proxy_config_new();
    proxy_config_set_identity(account, "sip:nobody@127.0.0.1");
    proxy_config_set_server(account, "sip:127.0.0.1:9");
    // Registering is switched on before the context is made, so that a test can see the context
    // switch it off.
    proxy_config_enable_register(account, true);
    core_add_proxy_config(core.core, account);
    context = sip_setup_context_new(sip_setup_lookup("SipLogin"), account);
  }
  ~SipLoginTest() override { sip_setup_context_free(context); }

  CoreFixture core;
  ProxyConfig* account = nullptr;
  SipSetupContext* context = nullptr;
};

TEST_F(SipLoginTest, ContextStopsRegisteringUntilLoggedIn) {
  EXPECT_FALSE(proxy_config_register_enabled(account));
  // Login splits the identity into the domain and user name kept in the context, stores
  // credentials under that user name and switches registering back on; logout switches it off
  // again.
  ASSERT_EQ(0, sip_setup_context_login_account(context, "\"x\" <sip:mary.ann@127.0.0.1>", "secret"));
  EXPECT_TRUE(proxy_config_register_enabled(account));
  EXPECT_STREQ("127.0.0.1", context->domain);
  EXPECT_STREQ("mary.ann", context->username);
  EXPECT_NE(nullptr, find_auth_info(core.core, nullptr, "mary.ann"));
  ASSERT_EQ(0, sip_setup_context_logout(context));
  EXPECT_FALSE(proxy_config_register_enabled(account));
}

// The user name is split at its dots, and the first two parts are capitalised and joined by a
// space: john.smith.home gives "John Smith" and drops "home". A name without a dot gives one word,
// so alice becomes "Alice".
TEST_F(SipLoginTest, DisplayNamesMadeFromTheUserName) {
  const struct {
    const char* identity;
    const char* expected;
  } cases[] = {
      {"\"any\" <sip:john.smith.home@127.0.0.1>", "\"John Smith\" <sip:john.smith.home@127.0.0.1>"},
      {"\"any\" <sip:mary.ann@127.0.0.1>", "\"Mary Ann\" <sip:mary.ann@127.0.0.1>"},
      {"\"any\" <sip:alice@127.0.0.1>", "\"Alice\" <sip:alice@127.0.0.1>"},
      {"sip:mary.ann@127.0.0.1", "<sip:mary.ann@127.0.0.1>"},  // no display name: none made
  };
  for (const auto& each : cases) {
    // One context takes the logins in turn without a logout between them, and each replaces the
    // account's identity. A null password is accepted.
    ASSERT_EQ(0, sip_setup_context_login_account(context, each.identity, nullptr)) << each.identity;
    EXPECT_STREQ(each.expected, proxy_config_get_identity(account)) << each.identity;
  }
  LogCapture log;
  // An identity that cannot be parsed fails with -1, and the log names the text.
  EXPECT_EQ(-1, sip_setup_context_login_account(context, "not an address", nullptr));
  EXPECT_TRUE(log.contains("Fail to parse not an address"));
}

TEST_F(SipLoginTest, ProviderWithoutFunctions) {
  // Static because the registry keeps the pointer it is given, as the lookup below shows by
  // returning this very object; a plain local would dangle after the test.
  static SipSetup bare = {"Bare", 0, false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  sip_setup_register(&bare);
  LogCapture log;
  SipSetup* provider = sip_setup_lookup("BARE");
  ASSERT_EQ(&bare, provider);
  EXPECT_TRUE(log.contains("Bare SipSetup isn't capable of anything ?"));
  SipSetupContext* plain = sip_setup_context_new(provider, account);
  // The login fails for want of a login function, yet the domain and user name are filled in from
  // the identity all the same.
  EXPECT_EQ(-1, sip_setup_context_login_account(plain, "sip:carol@example.org", nullptr));
  EXPECT_STREQ("example.org", plain->domain);
  EXPECT_STREQ("carol", plain->username);
  char proxy[256];
  // Without the provider functions, calls that return a number give -1 and the buddy request is
  // null, so callers need not check the provider's table first.
  EXPECT_EQ(-1, sip_setup_context_get_proxy(plain, nullptr, proxy, sizeof proxy));
  EXPECT_EQ(nullptr, sip_setup_context_create_buddy_lookup_request(plain));
  EXPECT_EQ(-1, sip_setup_context_logout(plain));
  sip_setup_context_free(plain);
}

}  // namespace

namespace {

// The provider functions are plain function pointers and cannot capture a test's variables, so the
// last identity passed to helper_login is kept in a static they can both reach.
std::string& logged_identity() {
  static std::string identity;
  return identity;
}

int helper_login(SipSetupContext*, const char* identity, const char* password) {
  // The suffix records only that a password was given, so a plain identity proves that the login
  // came without one.
  logged_identity() = std::string(identity) + (password ? "+password" : "");
  return identity && std::string(identity).find("refused") != std::string::npos ? -1 : 0;
}

int helper_proxy(SipSetupContext* context, const char* domain, char* out, int size) {
  std::snprintf(out, static_cast<size_t>(size), "sip:%s:9", domain);
  return context->domain[0] ? 0 : -1;
}

SipSetup helper = {"Helper", SipSetupCanLogin | SipSetupCanProxy, false, nullptr, nullptr, nullptr, nullptr,
                   helper_login, helper_proxy, nullptr, nullptr};

// An account of the identity naming the provider, added and updated once.
ProxyConfig* account_with_setup(CoreFixture& core, const char* identity, const char* server, const char* provider,
                                bool registering = false) {
  ProxyConfig* account = proxy_config_new();
  proxy_config_set_identity(account, identity);
  proxy_config_set_server(account, server);
  proxy_config_enable_register(account, registering);
  proxy_config_set_sip_setup(account, provider);
  if (core_add_proxy_config(core.core, account) < 0) return nullptr;
  // This one pass runs the account's update, in which the named provider is looked up, its context
  // made and the login tried; the tests read the results right after it.
  core_iterate(core.core);
  return account;
}

TEST(AccountSipSetup, ContextMadeAtUpdateLogsInAndGivesTheProxy) {
  CoreFixture core;
  ASSERT_NE(nullptr, core.core);
  sip_setup_register(&helper);
  ProxyConfig* account = account_with_setup(core, "sip:1001@127.0.0.1", "sip:192.0.2.1", "helper");
  ASSERT_NE(nullptr, account);
  ASSERT_NE(nullptr, proxy_config_get_sip_setup_context(account));
  EXPECT_EQ("sip:1001@127.0.0.1", logged_identity());  // the core logs in without password
  EXPECT_STREQ("sip:127.0.0.1:9", proxy_config_get_server(account));
}

TEST(AccountSipSetup, RefusedLoginIsShownAndAsksNoProxy) {
  CoreFixture core;
  ASSERT_NE(nullptr, core.core);
  // Static so that the lambda below can reach it without a capture; only a lambda without captures
  // converts to a plain function pointer.
  static std::string warning;
  core.core->callbacks.display_warning = [](CallCore*, const char* text) { warning = text; };
  sip_setup_register(&helper);
  ProxyConfig* account = account_with_setup(core, "sip:refused@127.0.0.1", "sip:192.0.2.1", "Helper");
  ASSERT_NE(nullptr, account);
  EXPECT_EQ("Could not login as sip:refused@127.0.0.1", warning);
  // The server is unchanged, which shows that no proxy was taken from the provider after the
  // failed login.
  EXPECT_STREQ("sip:192.0.2.1", proxy_config_get_server(account));
}

TEST(AccountSipSetup, SipLoginAccountWaitsForItsLogin) {
  CoreFixture core;
  ASSERT_NE(nullptr, core.core);
  // The account asks to register, but making the "SipLogin" context during the update switches
  // that off, so no registration operation is started.
  ProxyConfig* account = account_with_setup(core, "sip:1001@127.0.0.1", "sip:127.0.0.1:9", "SipLogin", true);
  ASSERT_NE(nullptr, account);
  ASSERT_NE(nullptr, proxy_config_get_sip_setup_context(account));
  EXPECT_FALSE(proxy_config_register_enabled(account));
  EXPECT_EQ(nullptr, account->registration_op);
}

}  // namespace

namespace {

// A provider that finds every buddy at once, with a picture of one byte.
BuddyLookupRequest* finder_create(SipSetupContext*) { return new BuddyLookupRequest(); }

// Answers within the call itself: the result is in the list and the status is BuddyLookupDone
// before it returns, so no later pass has to wait for it.
int finder_submit(SipSetupContext*, BuddyLookupRequest* request) {
  auto* info = new BuddyInfo();
  // The key is copied, because the request's own key is cleared in finder_free while the info can
  // live on with a friend.
  info->sip_uri = osip_strdup(request->key);
  info->image_data = static_cast<unsigned char*>(osip_malloc(1));
  info->image_data[0] = 7;
  info->image_length = 1;
  request->results = bctbx_list_append(request->results, info);
  // Set after the result is appended, so that whoever sees the done status also finds the result.
  buddy_lookup_request_set_status(request, BuddyLookupDone);
  return 0;
}

// Frees the infos still in the list, then clears the key, and deletes the request last because
// both steps read it. The delete matches the new in finder_create.
int finder_free(SipSetupContext*, BuddyLookupRequest* request) {
  bctbx_list_free_with_data(request->results, [](void* info) { buddy_info_free(static_cast<BuddyInfo*>(info)); });
  buddy_lookup_request_set_key(request, nullptr);
  delete request;
  return 0;
}

// The order is create, submit, free; the provider below points to this table, so it has to outlive
// it.
const BuddyLookupFunctions finder_functions = {finder_create, finder_submit, finder_free};
SipSetup finder = {"Finder", SipSetupCanBuddyLookup, false, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, &finder_functions};

TEST(BuddyLookup, FriendsOfTheDefaultAccountGetTheirBuddyInfo) {
  CoreFixture core;
  ASSERT_NE(nullptr, core.core);
  // Static for the same reason as the warning text above: the callback lambda has to do without
  // captures.
  static int updates = 0;
  core.core->callbacks.buddy_info_updated = [](CallCore*, Friend*) { ++updates; };
  sip_setup_register(&finder);
  ProxyConfig* account = account_with_setup(core, "sip:1001@127.0.0.1", "sip:127.0.0.1:9", "finder");
  ASSERT_NE(nullptr, account);
  core_set_default_proxy(core.core, account);
  Friend* known = friend_new("sip:1002@127.0.0.1");
  Friend* elsewhere = friend_new("sip:1003@192.0.2.1");  // served by no account of ours
  for (Friend* buddy : {known, elsewhere}) {
    // Presence subscription is switched off, leaving the buddy lookup as the thing under test.
    friend_enable_subscribe(buddy, false);
    ASSERT_EQ(0, core_add_friend(core.core, buddy));
  }
  // One pass is enough, since finder_submit completes at once. The pass made in account_with_setup
  // came before the friends were added.
  core_iterate(core.core);
  ASSERT_NE(nullptr, known->buddy_info);
  EXPECT_STREQ("sip:1002@127.0.0.1", known->buddy_info->sip_uri);
  EXPECT_EQ(7, known->buddy_info->image_data[0]);
  EXPECT_EQ(nullptr, elsewhere->buddy_info);
  // Only the known friend got an info, so the callback ran once; the finished request has also
  // left the core's list and cleared the pending flag.
  EXPECT_EQ(1, updates);
  EXPECT_EQ(nullptr, core.core->buddy_lookups);
  EXPECT_FALSE(core.core->buddy_lookup_pending);
}

}  // namespace
