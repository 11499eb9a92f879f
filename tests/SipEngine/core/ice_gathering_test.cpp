// ICE calls whose candidates take long to gather (a TURN server that takes the requests and
// never answers): the call waits in its state while the core goes on handling SIP (an OPTIONS
// probe from another peer is answered meanwhile), and goes on without ICE once the wait's bound
// has passed. Outgoing, the INVITE leaves only then; incoming, the call rings only then.
#include <gtest/gtest.h>
#include <unistd.h>

#include "SipEngine/ice/ice_transport.h"
#include "tests/SipEngine/core/call_fixture.h"

namespace {

using call_test::CallFixture;
using testing_support::PeerProcess;
using testing_support::TempDir;

class StalledGathering : public ::testing::Test {
 protected:
  StalledGathering() {
    int port = 0;
    silent_turn_ = testing_support::loopback_udp_socket(&port);
    core_set_ice_enabled(f_.core, true);
    core_set_turn_enabled(f_.core, true);
    core_set_turn_server(f_.core, ("127.0.0.1:" + std::to_string(port)).c_str());
    core_set_turn_username(f_.core, "alice");
    core_set_turn_password(f_.core, "secret");
    platform::clock_use_virtual();
  }
  ~StalledGathering() override {
    if (silent_turn_ >= 0) close(silent_turn_);
  }

  // The core answers another peer's OPTIONS probe while the call waits for its candidates.
  void expect_sip_handled_meanwhile() {
    PeerProcess prober;
    ASSERT_GT(f_.start_sipp(&prober, dir_, testing_support::testing_file("sipp/spine/uac_options.xml"), true), 0);
    EXPECT_EQ(0, f_.iterate_until_exit(&prober)) << f_.peer_report(prober, dir_, "uac_options.xml");
  }
  // The bound passes on the core's clock; the pending gathering is given up.
  void pass_the_bound() {
    platform::clock_advance_ms(kIceGatheringWaitMs);
    core_iterate(f_.core);
  }

  CallFixture f_;
  TempDir dir_;
  int silent_turn_ = -1;
};

TEST_F(StalledGathering, OutgoingCallSendsItsInviteWithoutIceOnceTheBoundPasses) {
  PeerProcess callee;
  const int port = f_.start_sipp(&callee, dir_, "uas_answer.xml", false);
  ASSERT_GT(port, 0);
  SipCall* call = core_invite(f_.core, ("sip:callee@127.0.0.1:" + std::to_string(port)).c_str());
  ASSERT_NE(nullptr, call);
  expect_sip_handled_meanwhile();
  EXPECT_EQ("2", f_.sequence()) << "the INVITE waits for the candidates";
  pass_the_bound();
  EXPECT_EQ(nullptr, call->ice_link);
  ASSERT_TRUE(f_.wait_state(CallStreamsRunning)) << f_.sequence() << f_.peer_report(callee, dir_, "uas_answer.xml");
  EXPECT_EQ("2 3 4 6 7", f_.sequence());
  terminate_call(f_.core, call);
  EXPECT_EQ(0, f_.iterate_until_exit(&callee)) << f_.peer_report(callee, dir_, "uas_answer.xml");
}

TEST_F(StalledGathering, IncomingCallRingsWithoutIceOnceTheBoundPasses) {
  PeerProcess caller;
  ASSERT_GT(f_.start_sipp(&caller, dir_, "uac_ice_offer.xml", true), 0);
  ASSERT_TRUE(f_.iterate_until([&] { return f_.call() != nullptr; })) << f_.peer_report(caller, dir_, "uac_ice_offer.xml");
  SipCall* call = f_.call();
  ASSERT_NE(nullptr, call->ice_link);
  expect_sip_handled_meanwhile();
  EXPECT_EQ("", f_.sequence()) << "the call rings once its candidates are in";
  pass_the_bound();
  EXPECT_EQ(nullptr, call->ice_link);
  ASSERT_EQ("1", f_.sequence());
  ASSERT_EQ(0, accept_call(f_.core, call, nullptr));
  ASSERT_TRUE(f_.wait_state(CallEnd, 8000)) << f_.sequence() << f_.peer_report(caller, dir_, "uac_ice_offer.xml");
  EXPECT_EQ(0, f_.iterate_until_exit(&caller)) << f_.peer_report(caller, dir_, "uac_ice_offer.xml");
}

}  // namespace
