// A "SipLogin" login of an account at kamailio: the account waits until it is logged in, then
// registers once with the credentials the login gave.
#include <gtest/gtest.h>

#include <sstream>

#include "SipEngine/core/sip_setup.h"
#include "testing/support/kamailio.h"
#include "tests/SipEngine/core/core_fixture.h"

namespace {

int count_lines(const std::string& text, const std::string& part) {
  std::istringstream lines(text);
  int count = 0;
  for (std::string line; std::getline(lines, line);) count += line.find(part) != std::string::npos;
  return count;
}

TEST(SipLogin, LoginLeadsToOneAuthenticatedRegister) {
  testing_support::Kamailio kamailio;
  ASSERT_TRUE(kamailio.start()) << kamailio.log();
  CoreFixture core;
  ASSERT_NE(nullptr, core.core);
  ProxyConfig* account = proxy_config_new();
  proxy_config_set_identity(account, "sip:1001@127.0.0.1");
  proxy_config_set_server(account, ("sip:" + kamailio.address()).c_str());
  proxy_config_enable_register(account, true);
  SipSetupContext* context = sip_setup_context_new(sip_setup_lookup("SipLogin"), account);
  ASSERT_EQ(0, core_add_proxy_config(core.core, account));
  core.iterate_for(300);
  EXPECT_TRUE(core.registrations.empty()) << core.states();  // not before the login

  ASSERT_EQ(0, sip_setup_context_login_account(context, "\"x\" <sip:1001@127.0.0.1>", "pw1001"));
  ASSERT_TRUE(core.iterate_until([&] { return core.has_state(AccountRegistrationOk); }))
      << core.states() << kamailio.log();
  EXPECT_STREQ("\"1001\" <sip:1001@127.0.0.1>", proxy_config_get_identity(account));
  core.iterate_for(200);
  // The first REGISTER is challenged; exactly one carries the login's credentials.
  EXPECT_EQ(2, count_lines(kamailio.log(), "REGISTER from sip:1001@127.0.0.1 to sip:127.0.0.1")) << kamailio.log();
  EXPECT_EQ(1, count_lines(kamailio.log(), "(au=1001)")) << kamailio.log();
  sip_setup_context_free(context);
}

}  // namespace
