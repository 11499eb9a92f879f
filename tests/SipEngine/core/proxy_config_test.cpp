/*
 * Exercises SIP accounts without running the core's loop: their settings, their place in the
 * core's lists, number normalising, the delayed release of removed accounts and the contact they
 * would register with. The Accounts fixture gives each test a core of its own and releases the
 * accounts that core holds at the end. A test therefore destroys by hand only the accounts that
 * were refused or never added. Warnings for the user reach the tests through a list at file level.
 */
#include "SipEngine/core/proxy_config.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SipEngine/core/call_core.h"
#include "SipEngine/core/call_core_domains.h"
#include "SipEngine/core/network_utils.h"
#include "log_capture.h"

namespace {

// The callback is a plain function without user data, so it writes here; the fixture empties the
// list before each test.
std::vector<std::string> warnings;

void record_warning(CallCore*, const char* text) { warnings.emplace_back(text); }

class Accounts : public ::testing::Test {
 protected:
  Accounts() {
    warnings.clear();
    core_.callbacks.display_warning = record_warning;
  }
  ~Accounts() override { core_free_accounts(&core_); }
  // Gives an account that core_add_proxy_config accepts. It belongs to the caller until it is
  // added to the core.
  ProxyConfig* valid_account() {
    ProxyConfig* account = proxy_config_new();
    EXPECT_EQ(proxy_config_set_identity(account, "\"Me\" <sip:1001@127.0.0.1>"), 0);
    EXPECT_EQ(proxy_config_set_server(account, "127.0.0.1:5090"), 0);
    return account;
  }
  CallCore core_;
};

TEST_F(Accounts, NewAccountDefaultsAndExpires) {
  ProxyConfig* account = proxy_config_new();
  EXPECT_EQ(proxy_config_get_expires(account), 3600);
  // Zero and negative values fall back to 600, not to the 3600 of a new account.
  proxy_config_set_expires(account, 0);
  EXPECT_EQ(proxy_config_get_expires(account), 600);
  proxy_config_set_expires(account, -5);
  EXPECT_EQ(proxy_config_get_expires(account), 600);
  proxy_config_set_expires(account, 1800);
  EXPECT_EQ(proxy_config_get_expires(account), 1800);
  proxy_config_destroy(account);
}

TEST_F(Accounts, IdentityNeedsAUserName) {
  ProxyConfig* account = proxy_config_new();
  LogCapture log;
  EXPECT_EQ(proxy_config_set_identity(account, "sip:127.0.0.1"), -1);
  EXPECT_TRUE(log.contains("Invalid sip identity: sip:127.0.0.1"));
  EXPECT_EQ(proxy_config_set_identity(account, ""), -1);
  EXPECT_EQ(proxy_config_set_identity(account, nullptr), -1);
  // The three refusals above have left the identity unset.
  EXPECT_EQ(proxy_config_get_identity(account), nullptr);
  EXPECT_EQ(proxy_config_set_identity(account, "sip:1001@voip.example.org"), 0);
  EXPECT_STREQ(proxy_config_get_domain(account), "voip.example.org");
  // A text that cannot be parsed is refused and leaves the earlier identity in place.
  EXPECT_EQ(proxy_config_set_identity(account, "<broken"), -1);
  EXPECT_STREQ(proxy_config_get_identity(account), "sip:1001@voip.example.org");
  proxy_config_destroy(account);
}

TEST_F(Accounts, ServerAndRouteTexts) {
  // A missing "sip:" is put in front, a display name and brackets are taken off, and parameters
  // stay. An empty text is valid and leaves no server, whereas an unterminated bracket returns -1.
  struct Case { const char* text; int result; const char* server; } cases[] = {
      {"127.0.0.1:5090", 0, "sip:127.0.0.1:5090"},
      {"\"Proxy\" <sip:proxy.example.org;transport=udp>", 0, "sip:proxy.example.org;transport=udp"},
      {"sip:proxy.example.org", 0, "sip:proxy.example.org"},
      {"", 0, nullptr},
      {"<sip:unterminated", -1, nullptr},
  };
  for (const Case& c : cases) {
    ProxyConfig* account = proxy_config_new();
    EXPECT_EQ(proxy_config_set_server(account, c.text), c.result) << c.text;
    EXPECT_STREQ(proxy_config_get_server(account), c.server) << c.text;
    proxy_config_destroy(account);
  }
  ProxyConfig* account = proxy_config_new();
  proxy_config_set_route(account, "127.0.0.1:5090;lr");
  EXPECT_STREQ(proxy_config_get_route(account), "sip:127.0.0.1:5090;lr");
  // Unlike a bad identity, a bad route does not keep the earlier value: the route is null
  // afterwards.
  proxy_config_set_route(account, "<sip:bad");
  EXPECT_EQ(proxy_config_get_route(account), nullptr);
  proxy_config_destroy(account);
}

TEST_F(Accounts, AddRefusesIncompleteAccountsAndIgnoresDuplicates) {
  ProxyConfig* no_server = proxy_config_new();
  proxy_config_set_identity(no_server, "sip:1001@127.0.0.1");
  EXPECT_EQ(core_add_proxy_config(&core_, no_server), -1);
  ProxyConfig* no_identity = proxy_config_new();
  proxy_config_set_server(no_identity, "127.0.0.1");
  EXPECT_EQ(core_add_proxy_config(&core_, no_identity), -1);
  // Each refusal gives one warning, in the order of the two adds.
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("must start with \"sip:\""), std::string::npos);
  EXPECT_NE(warnings[1].find("The sip identity you entered is invalid."), std::string::npos);
  // A refused account stays with the caller, who has to destroy it.
  proxy_config_destroy(no_server);
  proxy_config_destroy(no_identity);

  ProxyConfig* account = valid_account();
  EXPECT_EQ(core_add_proxy_config(&core_, account), 0);
  EXPECT_EQ(account->commit, 1);
  EXPECT_EQ(proxy_config_get_core(account), &core_);
  LogCapture log;
  // The second add returns 0 just like the first, so only the log line and the list size show that
  // it was ignored.
  EXPECT_EQ(core_add_proxy_config(&core_, account), 0);
  EXPECT_TRUE(log.contains("ProxyConfig already entered, ignored."));
  EXPECT_EQ(bctbx_list_size(core_.accounts), 1u);
}

TEST_F(Accounts, DefaultAccountMustBeListed) {
  ProxyConfig* listed = valid_account();
  core_add_proxy_config(&core_, listed);
  ProxyConfig* stranger = valid_account();
  ProxyConfig* out = nullptr;
  EXPECT_EQ(core_get_default_proxy(&core_, &out), -1);
  core_set_default_proxy(&core_, listed);
  EXPECT_EQ(core_get_default_proxy(&core_, &out), 0);
  EXPECT_EQ(out, listed);
  // An account that is not in the list is not merely ignored: the default set before is lost and
  // out becomes null.
  core_set_default_proxy(&core_, stranger);
  EXPECT_EQ(core_get_default_proxy(&core_, &out), -1);
  EXPECT_EQ(out, nullptr);
  proxy_config_destroy(stranger);
}

TEST_F(Accounts, AccountForDomainAndIdentityForDestination) {
  ProxyConfig* account = valid_account();
  proxy_config_set_route(account, "sip:127.0.0.1:5090");
  core_add_proxy_config(&core_, account);
  core_set_default_proxy(&core_, account);
  SIPAddress* local = sal_address_new("sip:1002@127.0.0.1");
  SIPAddress* remote = sal_address_new("sip:bob@example.org");
  // The host decides: user 1002 is not the account's user, and the address lacks the server's port
  // 5090, yet the account matches.
  EXPECT_EQ(core_account_for_domain(&core_, local), account);
  EXPECT_EQ(core_account_for_domain(&core_, remote), nullptr);
  const char* route = nullptr;
  // No account matches example.org, yet the call still gives an identity and route, those of the
  // default account.
  EXPECT_STREQ(identity_for_destination(&core_, remote, &route), "\"Me\" <sip:1001@127.0.0.1>");
  EXPECT_STREQ(route, "sip:127.0.0.1:5090");
  EXPECT_STREQ(core_identity(&core_), "\"Me\" <sip:1001@127.0.0.1>");
  sal_address_destroy(local);
  sal_address_destroy(remote);
}

TEST_F(Accounts, NormalizeNumber) {
  // The size counts the terminator, so 3 leaves "12" of "12345". Separators are dropped from a
  // number, and with escape_plus the leading plus becomes "00", as in +86 to 0086. A text with
  // letters is not taken for a number and keeps its hyphen. In two bytes "+8" comes out as "+",
  // even with escape_plus on.
  struct Case { const char* number; bool escape_plus; size_t size; const char* out; } cases[] = {
      {"(010) 1234-56/78", false, 64, "0101234567" "8"},
      {"+86 138 0000 0000", false, 64, "+8613800000000"},
      {"+86 138 0000 0000", true, 64, "008613800000000"},
      {"+8", true, 2, "+"},
      {"1800-FLOWERS", true, 64, "1800-FLOWERS"},
      {"alice@example.org", false, 6, "alice"},
      {"12345", false, 3, "12"},
  };
  for (const Case& c : cases) {
    ProxyConfig* account = proxy_config_new();
    proxy_config_set_dial_escape_plus(account, c.escape_plus);
    char out[64];
    EXPECT_EQ(proxy_config_normalize_number(account, c.number, out, c.size), 0);
    EXPECT_STREQ(out, c.out) << c.number;
    proxy_config_destroy(account);
  }
}

TEST_F(Accounts, RemovedAccountsAreFreedOnlyAfterMoreThanTenSeconds) {
  ProxyConfig* account = valid_account();
  core_add_proxy_config(&core_, account);
  core_set_default_proxy(&core_, account);
  // Clearing moves the account to deleted_accounts instead of freeing it, so the pointer stays
  // usable for the next lines.
  core_clear_proxy_configs(&core_);
  EXPECT_EQ(core_.accounts, nullptr);
  EXPECT_EQ(core_.default_account, nullptr);
  ASSERT_EQ(bctbx_list_size(core_.deleted_accounts), 1u);
  // Copied because the second purge frees the account, after which the pointer must not be read.
  const int64_t removed = account->deletion_time_ms;
  // The age behaves as whole seconds that must exceed 10: 10999 ms count as 10 and keep the
  // account, 11000 count as 11 and free it.
  core_purge_deleted_accounts(&core_, removed + 10999);
  EXPECT_EQ(bctbx_list_size(core_.deleted_accounts), 1u);
  LogCapture log;
  core_purge_deleted_accounts(&core_, removed + 11000);
  EXPECT_EQ(core_.deleted_accounts, nullptr);
  EXPECT_TRUE(log.contains("clearing proxy config for [sip:127.0.0.1:5090]"));
}

}  // namespace

namespace {

TEST_F(Accounts, RegistrationContactUsesTheLocalAddressAndSipPort) {
  route_probe_set_addresses("127.0.0.1", "::1");
  ProxyConfig* account = valid_account();
  // Of the four ports the first is for UDP, the second for TCP and the fourth for TLS. The contact
  // names the transport unless it is UDP, and leaves out 5060 because that is the default port of
  // SIP.
  struct Case { SipTransports ports; const char* contact; } cases[] = {
      {{5070, 0, 0, 0}, "<sip:1001@127.0.0.1:5070>"},
      {{5060, 0, 0, 0}, "<sip:1001@127.0.0.1>"},
      {{0, 5072, 0, 0}, "<sip:1001@127.0.0.1:5072;transport=tcp>"},
      {{0, 0, 0, 5073}, "<sip:1001@127.0.0.1:5073;transport=tls>"},
  };
  for (const Case& c : cases) {
    core_.transports = c.ports;
    char* contact = proxy_config_registration_contact(&core_, account);
    EXPECT_STREQ(contact, c.contact);
    // The contact is a new string for the caller to release with osip_free.
    osip_free(contact);
  }
  // With this policy the configured public address takes the place of the probed one; the port is
  // still the local 5070.
  core_.firewall_policy = 1;
  core_.nat_address = strdup("198.51.100.7");
  core_.transports = {5070, 0, 0, 0};
  char* natted = proxy_config_registration_contact(&core_, account);
  EXPECT_STREQ(natted, "<sip:1001@198.51.100.7:5070>");
  osip_free(natted);
  std::free(core_.nat_address);
  // The fixture's core outlives this block and must not keep a pointer to freed memory.
  core_.nat_address = nullptr;
  // Without a server there is no contact to build, and the result is null.
  proxy_config_set_server(account, nullptr);
  EXPECT_EQ(proxy_config_registration_contact(&core_, account), nullptr);
  proxy_config_destroy(account);
}

}  // namespace
