// A phone whose local address changes, on 127.0.0.1: the route probe is swapped for one that
// names other loopback addresses (127.0.0.2 and up, which reach this machine like any other), the
// core watches it, and the virtual clock steps its 5 s check. Registered through kamailio, the
// phone registers again from the new address and the registrar forgets the old one; in a call
// with a sipp callee, a re-INVITE tells the peer the new Contact and media address, and a call
// whose peer refuses or never answers it ends in error with a BYE.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "SipEngine/core/call_core.h"
#include "SipEngine/core/call_operations.h"
#include "testing/support/kamailio.h"
#include "tests/SipEngine/core/call_fixture.h"

namespace {

using call_test::CallFixture;
using testing_support::Kamailio;
using testing_support::PeerProcess;
using testing_support::TempDir;

constexpr const char* kNoRoute = "";  // the probe fails: the network is down

std::string probed;

int named_address_probe(int, char* out) {
  std::snprintf(out, 64, "%s", probed.empty() ? "127.0.0.1" : probed.c_str());
  return probed.empty() ? -1 : 0;
}

// The core watches the probe, as it does when the host never sets the network by hand.
class WatchedAddress {
 public:
  explicit WatchedAddress(CallCore* core) : core_(core) {
    probed = "127.0.0.2";
    platform::clock_use_virtual();
    core_set_local_ip_probe(named_address_probe);
    core->automatic_monitoring_active = 1;
    std::snprintf(core->local_ip, sizeof core->local_ip, "%s", probed.c_str());
  }
  ~WatchedAddress() { core_set_local_ip_probe(nullptr); }
  WatchedAddress(const WatchedAddress&) = delete;
  WatchedAddress& operator=(const WatchedAddress&) = delete;

  // The next check finds `address` (kNoRoute: none).
  void change_to(const char* address) {
    probed = address;
    platform::clock_advance_ms(5000);
    core_iterate(core_);
  }

 private:
  CallCore* core_;
};

int count_state(const CoreFixture& f, int state) {
  int count = 0;
  for (const RegistrationEvent& event : f.registrations) count += event.state == state;
  return count;
}

struct BindingCase {
  const char* name;
  std::vector<const char*> changes;  // what the checks find, one after the other
  const char* bound;                 // the one binding the registrar holds at the end
};

class OldBinding : public ::testing::TestWithParam<BindingCase> {};

TEST_P(OldBinding, GoesWithTheRegistrationFromTheNewAddress) {
  Kamailio kamailio;
  ASSERT_TRUE(kamailio.start()) << kamailio.log();
  CoreFixture f;
  WatchedAddress address(f.core);
  ASSERT_NE(nullptr, f.add_account("1001", "pw1001", kamailio.address()));
  ASSERT_TRUE(f.iterate_until([&] { return count_state(f, AccountRegistrationOk) == 1; })) << f.states();
  ASSERT_NE(std::string::npos, kamailio.bindings().find("sip:1001@127.0.0.2")) << kamailio.bindings();
  for (const char* change : GetParam().changes) address.change_to(change);
  ASSERT_TRUE(f.iterate_until([&] { return count_state(f, AccountRegistrationOk) == 2; })) << f.states();
  const std::string bindings = kamailio.bindings();
  EXPECT_NE(std::string::npos, bindings.find(std::string("sip:1001@") + GetParam().bound)) << bindings;
  for (const std::string other : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
    if (other == GetParam().bound) continue;
    EXPECT_EQ(std::string::npos, bindings.find(other)) << bindings;
  }
  EXPECT_EQ(GetParam().changes.size() > 1 ? 1 : 0, count_state(f, AccountRegistrationFailed)) << f.states();
}

INSTANTIATE_TEST_SUITE_P(
    Changes, OldBinding,
    ::testing::Values(BindingCase{"MovedWhileUp", {"127.0.0.3"}, "127.0.0.3"},
                      BindingCase{"DownThenBackElsewhere", {kNoRoute, "127.0.0.4"}, "127.0.0.4"},
                      BindingCase{"DownThenBackAtTheSameAddress", {kNoRoute, "127.0.0.2"}, "127.0.0.2"}),
    [](const auto& info) { return std::string(info.param.name); });

// What the callee answers to the re-INVITE from the new address, with what the call becomes.
struct UpdateCase {
  const char* name;
  std::vector<const char*> changes;
  const char* answer;  // the scenario's part after the re-INVITE
  int state;           // the call's state once the peer is told
};

const char* const kAnswered = R"(  <send retrans="500"><![CDATA[
SIP/2.0 200 OK
[last_Via:]
[last_From:]
[last_To:]
[last_Call-ID:]
[last_CSeq:]
Contact: <sip:callee@[local_ip]:[local_port]>
Content-Type: application/sdp
Content-Length: [len]

v=0
o=- 1 2 IN IP4 [local_ip]
s=-
c=IN IP4 [local_ip]
t=0 0
m=audio [media_port] RTP/AVP 0
a=rtpmap:0 PCMU/8000
]]></send>
  <recv request="ACK" crlf="true"/>)";

const char* const kRefused = R"(  <send><![CDATA[
SIP/2.0 488 Not Acceptable Here
[last_Via:]
[last_From:]
[last_To:]
[last_Call-ID:]
[last_CSeq:]
Content-Length: 0

]]></send>
  <recv request="ACK" crlf="true"/>)";

void PrintTo(const UpdateCase& update, std::ostream* out) { *out << update.name; }
void PrintTo(const BindingCase& binding, std::ostream* out) { *out << binding.name; }

class CallOnTheMove : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(CallOnTheMove, TellsThePeerOrEndsWithAnError) {
  CallFixture f;
  WatchedAddress address(f.core);
  TempDir dir;
  PeerProcess sipp;
  const std::string scenario = CallFixture::scenario_from_template(
      dir, "uas_address_change.xml",
      {{"@NEW_ADDRESS_PATTERN@", "127\\.0\\.0\\.3"}, {"@REINVITE_ANSWER@", GetParam().answer}});
  const int port = f.start_sipp(&sipp, dir, scenario, false);
  ASSERT_GT(port, 0);
  ASSERT_NE(nullptr, core_invite(f.core, ("sip:callee@127.0.0.1:" + std::to_string(port)).c_str()));
  ASSERT_TRUE(f.wait_state(CallStreamsRunning)) << f.sequence() << f.peer_report(sipp, dir, scenario);
  EXPECT_STREQ("127.0.0.2", f.call()->local_address);
  const size_t before = f.states.size();

  for (const char* change : GetParam().changes) address.change_to(change);
  // No answer ends the re-INVITE after the stack's 10 s.
  ASSERT_TRUE(f.wait_state(GetParam().state, 15000)) << f.sequence() << f.peer_report(sipp, dir, scenario);
  if (GetParam().state == CallUpdated) {
    EXPECT_EQ(CallStreamsRunning, f.last_state()->state) << f.sequence();
    EXPECT_STREQ("127.0.0.3", f.call()->local_address);
    terminate_call(f.core, nullptr);
  } else {
    EXPECT_EQ(CallError, f.last_state()->state) << f.sequence();
    EXPECT_EQ(nullptr, f.call());
  }
  EXPECT_GT(f.states.size(), before);
  // The callee saw the new address in the re-INVITE and got a BYE.
  EXPECT_EQ(0, f.iterate_until_exit(&sipp, 25000)) << f.peer_report(sipp, dir, scenario);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CallOnTheMove,
    ::testing::Values(UpdateCase{"Answered", {"127.0.0.3"}, kAnswered, CallUpdated},
                      UpdateCase{"AnsweredAfterTheNetworkWasDown", {kNoRoute, "127.0.0.3"}, kAnswered, CallUpdated},
                      UpdateCase{"Refused", {"127.0.0.3"}, kRefused, CallError},
                      UpdateCase{"NeverAnswered", {"127.0.0.3"}, "", CallError}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
