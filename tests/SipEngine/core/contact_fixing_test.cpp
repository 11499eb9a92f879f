// Contact fixing of registrations against sipp registrars that see the client behind a NAT
// (127.0.0.1 with another port). Fixing is off in the shipped system: these tests set the
// signalling context's flags themselves.

#include <gtest/gtest.h>

#include "core_fixture.h"
#include "log_capture.h"
#include "testing/support/files.h"

namespace {

using testing_support::PeerProcess;
using testing_support::TempDir;

// The fix flags have to be set before register_through is called, because that call creates the
// account and runs the exchange with the registrar to its end.
class ContactFixing : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(fixture_.core, nullptr); }

  // Registers through the scenario and returns the corrected REGISTER the registrar logged.
  std::string register_through(const std::string& scenario) {
    // The registrar lives only inside this call, so what the tests check afterwards is the
    // returned text and the state the core has kept.
    PeerProcess sipp;
    const std::string log = dir_.file("registrar.log");
    account_ = fixture_.add_account_at_sipp(&sipp, dir_, scenario,
                                            {"-key", "nat_port", std::to_string(nat_port_), "-trace_logs",
                                             "-log_file", log});
    // An empty result stands for no account or no logged request. The tests assert on it, or on a
    // search that then finds nothing.
    if (!account_) return {};
    EXPECT_EQ(fixture_.iterate_until_exit(&sipp), 0) << sipp.log();
    // The registrar may exit before the core has read its last answer, so the core gets up to 2 s
    // more. A time-out is not reported here: the tests check the state themselves.
    fixture_.iterate_until([&] { return proxy_config_get_state(account_) == AccountRegistrationOk; }, 2000);
    const std::string all = testing_support::read_file(log);
    const size_t begin = all.find("FIXED-REGISTER-BEGIN");
    const size_t end = all.find("FIXED-REGISTER-END");
    if (begin == std::string::npos || end == std::string::npos) return {};
    // The text starts with the begin marker itself and stops before the end marker, so an earlier
    // REGISTER logged outside the markers cannot satisfy a search.
    return all.substr(begin, end - begin);
  }
  // The two contacts differ only in the port. Ending the text with the closing bracket keeps a
  // port from matching as the beginning of a longer one.
  std::string own_contact() const { return "<sip:1001@127.0.0.1:" + std::to_string(fixture_.sip_port()) + ">"; }
  std::string nat_contact() const { return "<sip:1001@127.0.0.1:" + std::to_string(nat_port_) + ">"; }

  CoreFixture fixture_;
  TempDir dir_{"fix-contact"};
  ProxyConfig* account_ = nullptr;
  const int nat_port_ = 40999;  // only written into headers: nothing is sent there
};

TEST_F(ContactFixing, ReceivedAndRportRewriteTheContact) {
  fixture_.core->sal->fix_contact = true;
  const std::string fixed = register_through("fix_contact_registrar.xml");
  ASSERT_FALSE(fixed.empty());
  EXPECT_NE(fixed.find("Contact: " + nat_contact()), std::string::npos) << fixed;
  // This also rules out the old contact with expires=0, since that form contains the same text;
  // dropping it has a flag of its own.
  EXPECT_EQ(fixed.find(own_contact()), std::string::npos) << fixed;
  EXPECT_EQ(proxy_config_get_state(account_), AccountRegistrationOk);
  // The operation must hold the corrected contact too, not just the one message the registrar
  // logged.
  EXPECT_EQ(std::string(account_->registration_op->contact), nat_contact());
}

TEST_F(ContactFixing, DroppingTheOldContactSendsItWithExpiresZero) {
  fixture_.core->sal->fix_contact = true;
  fixture_.core->sal->drop_old_contact = true;
  const std::string fixed = register_through("fix_contact_registrar.xml");
  const size_t fresh = fixed.find("Contact: " + nat_contact());
  const size_t old = fixed.find("Contact: " + own_contact() + ";expires=0");
  ASSERT_NE(fresh, std::string::npos) << fixed;
  ASSERT_NE(old, std::string::npos) << fixed;
  // Both contacts travel in the same REGISTER, with the new one ahead of the one being removed.
  EXPECT_LT(fresh, old);
  EXPECT_EQ(proxy_config_get_state(account_), AccountRegistrationOk);
}

TEST_F(ContactFixing, A606MakesTheCorrectedRegisterMasqueradeItsVia) {
  fixture_.core->sal->fix_contact = true;
  const std::string fixed = register_through("masquerade_registrar.xml");
  ASSERT_FALSE(fixed.empty());
  EXPECT_NE(fixed.find("Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(nat_port_)), std::string::npos) << fixed;
  EXPECT_NE(fixed.find("Contact: " + nat_contact()), std::string::npos) << fixed;
  EXPECT_TRUE(account_->registration_op->masquerade_via);
  EXPECT_EQ(proxy_config_get_state(account_), AccountRegistrationOk);
  // The 606 leads to a corrected REGISTER and must not show up as a failed registration on the
  // way.
  EXPECT_FALSE(fixture_.has_state(AccountRegistrationFailed));
}

TEST_F(ContactFixing, RegistrarKeepingTheOldContactIsNotAskedAgain) {
  fixture_.core->sal->fix_contact = true;
  LogCapture log;
  const std::string fixed = register_through("stubborn_registrar.xml");
  ASSERT_FALSE(fixed.empty());
  EXPECT_TRUE(log.contains("Stupid registrar detected, giving up."));
  // One corrected REGISTER is sent. When its answer still carries the old contact, the core keeps
  // the registration as it is, which stops an endless exchange.
  EXPECT_EQ(log.count("Resending new register with updated contact"), 1);
  EXPECT_EQ(proxy_config_get_state(account_), AccountRegistrationOk);
}

TEST_F(ContactFixing, OffByDefault) {
  EXPECT_FALSE(fixture_.core->sal->fix_contact);
  EXPECT_FALSE(fixture_.core->sal->drop_old_contact);
}

}  // namespace
