// Two engines (this process and core_call_host) call each other through kamailio with digest:
// place, ring, answer, hold, resume, hang up; both call logs.
#include <gtest/gtest.h>

#include "tests/SipEngine/core/call_fixture.h"

namespace {

using call_test::CallFixture;
using testing_support::Kamailio;
using testing_support::PeerProcess;
using testing_support::TempDir;

TEST(TwoEngines, CallThroughKamailioWithHoldAndResume) {
  Kamailio kamailio;
  ASSERT_TRUE(kamailio.start()) << kamailio.log();
  TempDir dir;
  PeerProcess callee;
  ASSERT_TRUE(callee.start({"timeout", "40", CALL_HOST, std::to_string(kamailio.port()), "1002", "pw1002"},
                           dir.file("callee.log")));
  CallFixture caller;
  caller.add_account("1001", "pw1001", kamailio.address());
  ASSERT_TRUE(caller.iterate_until([&] { return caller.registered(); })) << kamailio.log();
  ASSERT_TRUE(caller.iterate_until([&] { return callee.log().find("registered") != std::string::npos; }))
      << callee.log();

  SipCall* call = core_invite(caller.core, ("sip:1002@" + kamailio.address()).c_str());
  ASSERT_NE(nullptr, call);
  ASSERT_TRUE(caller.wait_state(CallStreamsRunning, 8000)) << caller.sequence() << callee.log() << kamailio.log();
  EXPECT_EQ("2 3 4 6 7", caller.sequence());
  caller.iterate_until([] { return false; }, 300);  // the callee's dialog settles with our ACK
  ASSERT_EQ(0, pause_call(caller.core, call));
  ASSERT_TRUE(caller.wait_state(CallPaused)) << caller.sequence() << callee.log();
  ASSERT_EQ(0, resume_call(caller.core, call));
  ASSERT_TRUE(caller.iterate_until([&] { return caller.last_state()->state == CallStreamsRunning; }))
      << caller.sequence();
  EXPECT_EQ("2 3 4 6 7 9 10 11 7", caller.sequence());
  caller.iterate_until([] { return false; }, 1100);  // a call of at least one second
  EXPECT_EQ(0, terminate_call(caller.core, call));
  ASSERT_EQ(1u, caller.logs.size());
  EXPECT_EQ(CallOutgoing, caller.logs[0].direction);
  EXPECT_EQ(CallSuccess, caller.logs[0].status);
  EXPECT_GE(caller.logs[0].duration, 1u);

  int code = -1;
  caller.iterate_until([&] { return (code = callee.wait(0)) != -1; }, 8000);
  ASSERT_EQ(0, code) << callee.log();
  const std::string seen = callee.log();
  // Rings, answers, is held and resumed, and is hung up; its answered call is a success.
  const char* expected_states[] = {"state 1", "state 6", "state 7", "state 16", "state 12", "state 15"};
  size_t at = 0;
  for (const char* state : expected_states) {
    at = seen.find(state, at);
    ASSERT_NE(std::string::npos, at) << state << " missing in\n" << seen;
  }
  EXPECT_NE(std::string::npos, seen.find("log 1 0 ")) << seen;
}

}  // namespace
