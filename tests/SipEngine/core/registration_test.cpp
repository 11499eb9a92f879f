// Accounts registering with kamailio (digest), and the life of a removed account.
#include <unistd.h>

#include <eXosip2/eXosip.h>

#include <gtest/gtest.h>

#include "SipEngine/core/call_core_domains.h"
#include "SipEngine/core/registration_handlers.h"
#include "core_fixture.h"
#include "log_capture.h"
#include "testing/support/kamailio.h"

namespace {

// Accounts of these tests register with a real registrar. kamailio_ is declared before fixture_,
// so the core is destroyed first, while its registrar still exists.
class Registration : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kamailio_.start()) << kamailio_.log();
    ASSERT_NE(fixture_.core, nullptr);
  }
  // Looks only at the current state. After an earlier success it does not prove by itself that a
  // new answer came, so tests that register twice also look at the events or the registration id.
  bool registered(ProxyConfig* account) {
    const bool ok = fixture_.iterate_until([&] { return proxy_config_get_state(account) == AccountRegistrationOk; });
    if (!ok) ADD_FAILURE() << fixture_.states();
    return ok;
  }
  testing_support::Kamailio kamailio_;
  CoreFixture fixture_;
};

TEST_F(Registration, RegistersWithDigestThenUnregisters) {
  ProxyConfig* account = fixture_.add_account("1001", "pw1001", kamailio_.address());
  ASSERT_NE(account, nullptr);
  ASSERT_TRUE(registered(account)) << kamailio_.log();
  // With fewer than two events, front and back below would be the same one.
  ASSERT_GE(fixture_.registrations.size(), 2u);
  EXPECT_EQ(fixture_.registrations.front().state, AccountRegistrationProgress);
  EXPECT_EQ(fixture_.registrations.front().text, "Registration in progress");
  EXPECT_EQ(fixture_.registrations.back().state, AccountRegistrationOk);
  EXPECT_EQ(fixture_.registrations.back().text, "Registration sucessful");
  EXPECT_EQ(fixture_.registrations.back().error_code, 200);
  EXPECT_TRUE(proxy_config_is_registered(account));
  EXPECT_FALSE(fixture_.has_state(AccountRegistrationFailed));  // the 401 went to the credentials
  EXPECT_EQ(find_auth_info(fixture_.core, "127.0.0.1", "1001")->works, 1);

  proxy_config_unregister(account);
  // The state changes only when the registrar's answer to the un-REGISTER is read, so the core has
  // to be iterated.
  ASSERT_TRUE(fixture_.iterate_until([&] { return proxy_config_get_state(account) == AccountRegistrationCleared; }));
  EXPECT_EQ(fixture_.registrations.back().text, "Unregistration done");
  EXPECT_EQ(fixture_.registrations.back().error_code, 200);
  EXPECT_FALSE(proxy_config_is_registered(account));
}

TEST_F(Registration, RefreshingReportsProgressThenSuccess) {
  ProxyConfig* account = fixture_.add_account("1002", "pw1002", kamailio_.address());
  ASSERT_TRUE(registered(account));
  // Drops the events of the first registration, so that front() below is the first one of the
  // refresh.
  fixture_.registrations.clear();
  core_refresh_registers(fixture_.core);
  // No iteration lies between the call and this check: the progress event is reported from inside
  // core_refresh_registers.
  ASSERT_FALSE(fixture_.registrations.empty());
  EXPECT_EQ(fixture_.registrations.front().state, AccountRegistrationProgress);
  EXPECT_EQ(fixture_.registrations.front().text, "Refresh registration");
  EXPECT_EQ(fixture_.registrations.front().error_code, 200);  // the code from before
  ASSERT_TRUE(registered(account));

  // An operation that never sent a REGISTER has nothing to refresh, so the call returns -1 and
  // logs it.
  SalOp* never_registered = sal_op_create(fixture_.core->sal);
  LogCapture log;
  EXPECT_EQ(sal_register_refresh(never_registered, 60), -1);
  EXPECT_TRUE(log.contains("Unexistant registration context, not possible to refresh."));
  sal_op_dispose(never_registered);

  core_set_network_reachable(fixture_.core, false);
  core_refresh_registers(fixture_.core);
  EXPECT_TRUE(log.contains("Refresh register operation not available (network unreachable)"));
}

TEST_F(Registration, WrongPasswordFailsWith403AfterThreeRefusedChallenges) {
  ProxyConfig* account = fixture_.add_account("1002", "wrong", kamailio_.address());
  ASSERT_NE(account, nullptr);
  ASSERT_TRUE(fixture_.iterate_until([&] { return proxy_config_get_state(account) == AccountRegistrationFailed; }))
      << kamailio_.log();
  EXPECT_EQ(fixture_.registrations.back().text, "Authentication failure");
  EXPECT_EQ(fixture_.registrations.back().error_code, 403);
  EXPECT_EQ(account->failure_kind, FailureAuthentication);
  // The same credentials are used for three challenges and then given up, which bounds the
  // exchange with a registrar that keeps refusing them.
  EXPECT_EQ(find_auth_info(fixture_.core, "127.0.0.1", "1002")->use_count, 3);
  fixture_.iterate_for(300);  // no retry follows a refused password
  EXPECT_EQ(proxy_config_get_state(account), AccountRegistrationFailed);
}

TEST_F(Registration, NetworkDownFailsWithMinusOneOnceAndComingUpRegistersAgain) {
  ProxyConfig* account = fixture_.add_account("1001", "pw1001", kamailio_.address());
  ASSERT_TRUE(registered(account));
  core_set_network_reachable(fixture_.core, false);
  // Reported from inside the call above, without an iteration. The code is -1 as no SIP answer is
  // behind this failure.
  EXPECT_EQ(fixture_.registrations.back().state, AccountRegistrationFailed);
  EXPECT_EQ(fixture_.registrations.back().text, "Registration impossible (network down)");
  EXPECT_EQ(fixture_.registrations.back().error_code, -1);
  EXPECT_FALSE(proxy_config_is_registered(account));

  // Registering while the network is down reports it once, not on every pass.
  const size_t before = fixture_.registrations.size();
  // Asks for a new registration, which the following passes would carry out. Doing it twice shows
  // that neither the request nor the passes repeat the failure event.
  proxy_config_done(account);
  fixture_.iterate_for(100);
  proxy_config_done(account);
  fixture_.iterate_for(100);
  EXPECT_EQ(fixture_.registrations.size(), before);

  fixture_.registrations.clear();
  // The account registers again without a call for it here; the network's return is enough.
  core_set_network_reachable(fixture_.core, true);
  ASSERT_TRUE(registered(account));
}

TEST_F(Registration, RegisteringAgainReplacesTheStacksRegistration) {
  ProxyConfig* account = fixture_.add_account("1001", "pw1001", kamailio_.address());
  ASSERT_TRUE(registered(account));
  // Kept by value, since registering again changes the id held by the account's operation.
  const int old_rid = account->registration_op->rid;
  fixture_.registrations.clear();
  proxy_config_done(account);
  ASSERT_TRUE(registered(account));
  // The replaced registration is gone from the stack, so nothing refreshes it behind our back.
  EXPECT_NE(account->registration_op->rid, old_rid);
  // Starts as null, so the message is freed below only if the stack built one after all.
  osip_message_t* stale = nullptr;
  eXosip_lock();
  // A negative result means the stack no longer knows the old id. EXPECT is used since a failing
  // ASSERT would return with the stack still locked.
  EXPECT_LT(eXosip_register_build_register(old_rid, 60, &stale), 0);
  eXosip_unlock();
  if (stale) osip_message_free(stale);
}

TEST_F(Registration, RemovedAccountIsUnregisteredAndFreedAtElevenSecondsNotTen) {
  ProxyConfig* account = fixture_.add_account("1003", "pw1003", kamailio_.address());
  ASSERT_TRUE(registered(account));
  // Switched only after the registration is done. From here the test moves the time towards the
  // account's release with clock_advance_ms instead of waiting 11 s.
  platform::clock_use_virtual();
  const size_t states = fixture_.registrations.size();
  core_clear_proxy_configs(fixture_.core);
  EXPECT_EQ(fixture_.core->accounts, nullptr);
  // The account has left the core's list but waits in deleted_accounts, so the pointer can still
  // be used here.
  EXPECT_FALSE(proxy_config_is_registered(account));
  EXPECT_EQ(fixture_.registrations.size(), states);  // removal itself reports no state
  fixture_.iterate_for(500);  // the un-REGISTER and its challenge go and come back
  // Exactly one event is added: the challenge to the un-REGISTER is answered without a state of
  // its own.
  ASSERT_EQ(fixture_.registrations.size(), states + 1) << fixture_.states();
  EXPECT_EQ(fixture_.registrations.back().state, AccountRegistrationCleared);
  EXPECT_EQ(fixture_.registrations.back().error_code, 200);

  platform::clock_advance_ms(10000);
  core_iterate(fixture_.core);
  // After 10000 ms the account is still held; 1000 ms more, 11000 in total, let the next pass free
  // it. From then on the account pointer must not be used.
  EXPECT_EQ(bctbx_list_size(fixture_.core->deleted_accounts), 1u);
  platform::clock_advance_ms(1000);
  core_iterate(fixture_.core);
  EXPECT_EQ(fixture_.core->deleted_accounts, nullptr);
}

TEST(RegistrationFailure, RegisterThatCannotBeSentFailsWith500) {
  CoreFixture fixture;
  ASSERT_NE(fixture.core, nullptr);
  SipTransports none;  // nothing listens, so nothing can be sent
  core_set_sip_transports(fixture.core, &none);
  ProxyConfig* account = fixture.add_account("1001", "pw1001", "127.0.0.1:5999");
  fixture.iterate_for(50);
  ASSERT_FALSE(fixture.registrations.empty());
  EXPECT_EQ(fixture.registrations.back().state, AccountRegistrationFailed);
  EXPECT_EQ(fixture.registrations.back().text, "Registration failed");
  EXPECT_EQ(fixture.registrations.back().error_code, 500);
  // The failure comes from sending, so the account never gets as far as reporting progress.
  EXPECT_FALSE(fixture.has_state(AccountRegistrationProgress));
  // Nothing may be left of the failed attempt, neither the account's operation nor an entry in the
  // signalling context's list.
  EXPECT_EQ(account->registration_op, nullptr);
  EXPECT_EQ(fixture.core->sal->registrations, nullptr);
}

// Registrars of our own (sipp) for the answers kamailio does not give.
class SippRegistrar : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(fixture.core, nullptr); }
  ProxyConfig* add_account(const std::string& scenario) { return fixture.add_account_at_sipp(&sipp, dir, scenario); }
  CoreFixture fixture;
  testing_support::TempDir dir{"registrar"};
  testing_support::PeerProcess sipp;
};

TEST_F(SippRegistrar, ForbiddenEndsWithoutRetry) {
  ProxyConfig* account = add_account("forbidding_registrar.xml");
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(fixture.iterate_until_exit(&sipp), 0) << sipp.log();
  ASSERT_TRUE(fixture.iterate_until([&] { return proxy_config_get_state(account) == AccountRegistrationFailed; }));
  // Leaves time for a wrong retry to show up; without it the count of two below would prove
  // little.
  fixture.iterate_for(200);
  EXPECT_EQ(fixture.registrations.back().text, "Forbidden");
  EXPECT_EQ(fixture.registrations.back().error_code, 403);
  EXPECT_EQ(account->failure_kind, FailureAuthentication);
  EXPECT_EQ(fixture.registrations.size(), 2u) << fixture.states();  // in progress, failed: no retry
}

TEST(RegistrationFailure, NoAnswerRetriesOnlyWhileTheNetworkIsUp) {
  CoreFixture fixture;
  ASSERT_NE(fixture.core, nullptr);
  // Only a port number: no registrar is started on it, and the test does not wait for the stack's
  // own time-out.
  const int silent = testing_support::free_udp_port();
  ProxyConfig* account = fixture.add_account("1001", "pw1001", "127.0.0.1:" + std::to_string(silent));
  fixture.iterate_for(30);
  // The REGISTER must be under way, since the handler called next is given the account's
  // operation.
  ASSERT_EQ(proxy_config_get_state(account), AccountRegistrationProgress);
  // What the signalling layer reports when the REGISTER times out.
  core_registration_failed(account->registration_op, SalErrorNoResponse, SalReasonUnknown, nullptr, 0);
  EXPECT_EQ(fixture.registrations.back().state, AccountRegistrationFailed);
  EXPECT_EQ(fixture.registrations.back().text, "no response timeout");
  EXPECT_EQ(fixture.registrations.back().error_code, 0);
  EXPECT_EQ(account->failure_kind, FailureNoAnswer);
  // Only what the retry reports is left to see: the next passes send a new REGISTER, which shows
  // as progress.
  fixture.registrations.clear();
  fixture.iterate_for(30);
  ASSERT_FALSE(fixture.registrations.empty());
  EXPECT_EQ(fixture.registrations.back().state, AccountRegistrationProgress);

  core_set_network_reachable(fixture.core, false);
  // Cleared after the network went down, because that reports a failure of its own. From here
  // neither the second time-out nor a retry may add an event.
  fixture.registrations.clear();
  core_registration_failed(account->registration_op, SalErrorNoResponse, SalReasonUnknown, nullptr, 0);
  fixture.iterate_for(30);
  EXPECT_TRUE(fixture.registrations.empty()) << fixture.states();
}

TEST_F(SippRegistrar, RemovingARegisteredAccountSendsItsRemovalAndReportsOnlyItsAnswer) {
  ProxyConfig* account = add_account("unregistering_registrar.xml");
  ASSERT_NE(account, nullptr);
  ASSERT_TRUE(fixture.iterate_until([&] { return proxy_config_is_registered(account); })) << fixture.states();
  const size_t states = fixture.registrations.size();
  core_clear_proxy_configs(fixture.core);
  // Compared before the core is iterated, so it covers the removal alone; the single further event
  // comes with the registrar's answer.
  EXPECT_EQ(fixture.registrations.size(), states);
  // An exit code of 0 shows that sipp received the requests its scenario waits for, so the removal
  // did go out.
  EXPECT_EQ(fixture.iterate_until_exit(&sipp), 0) << sipp.log();
  fixture.iterate_for(100);
  ASSERT_EQ(fixture.registrations.size(), states + 1) << fixture.states();
  EXPECT_EQ(fixture.registrations.back().state, AccountRegistrationCleared);
}

// The registrar grants 2 s and expects the refresh within them.
TEST_F(SippRegistrar, RefreshGoesOutBeforeExpiry) {
  ProxyConfig* account = add_account("refresh_registrar.xml");
  ASSERT_NE(account, nullptr);
  // The 6 s limit covers the first registration, the 2 s it is granted for and the refresh.
  EXPECT_EQ(fixture.iterate_until_exit(&sipp, 6000), 0) << sipp.log();
  auto successes = [&] {
    int count = 0;
    for (const RegistrationEvent& event : fixture.registrations) count += event.state == AccountRegistrationOk;
    return count;
  };
  // Two successes are the first grant and the refresh. sipp may exit before the core has read the
  // second answer, hence one more second.
  EXPECT_TRUE(fixture.iterate_until([&] { return successes() == 2; }, 1000)) << fixture.states();
  EXPECT_TRUE(proxy_config_is_registered(account));
}

}  // namespace
