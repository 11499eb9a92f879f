// Two hosts of the layer, each in its own process, call each other through kamailio: both
// register with digest, the INVITE is challenged (407) and retried, and the ACK and BYE follow
// the record-routed path through the proxy.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "call_driver.h"
#include "testing/support/kamailio.h"

namespace exosip_test {
namespace {

using testing_support::Kamailio;
using testing_support::PeerProcess;
using testing_support::TempDir;

bool log_contains(const PeerProcess& peer, const std::string& text, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (peer.log().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class KamailioCallTest : public StackTest, public ::testing::WithParamInterface<bool> {
 protected:
  TempDir dir_{"exosip-kamailio"};
  Kamailio kamailio_;
  PeerProcess callee_;
};

// The caller hangs up, or the callee does (its route set is the proxy's Record-Route as
// received in the INVITE).
TEST_P(KamailioCallTest, CallThroughTheProxyWithAckAndByeOnTheRecordedRoute) {
  const bool callee_hangs_up = GetParam();
  ASSERT_TRUE(kamailio_.start()) << kamailio_.log();
  ASSERT_TRUE(callee_.start({CALL_PEER_PATH, "--registrar", kamailio_.address(), "--user", "1002", "--hang-up",
                             callee_hangs_up ? "yes" : "no"},
                            dir_.file("callee.log"), {"CALL_PEER_PASSWORD=pw1002"}));
  ASSERT_TRUE(log_contains(callee_, "registered ok", 8000)) << callee_.log();
  ASSERT_TRUE(register_account(kamailio_.address(), "1001", "pw1001")) << kamailio_.log();

  const int cid = place_call_to("<sip:1002@" + kamailio_.address() + ">", "<sip:1001@127.0.0.1>");
  ASSERT_GT(cid, 0);
  Event challenge = wait_for(EXOSIP_CALL_REQUESTFAILURE, 5000);
  ASSERT_TRUE(challenge) << kamailio_.log();
  ASSERT_EQ(407, status_of(challenge));
  ASSERT_EQ(0, locked([&] { return eXosip_default_action(challenge.get()); }));

  Event answered = wait_for(EXOSIP_CALL_ANSWERED, 8000);
  ASSERT_TRUE(answered) << callee_.log() << kamailio_.log();
  EXPECT_EQ(cid, answered->cid);
  osip_record_route_t* recorded = nullptr;
  EXPECT_GE(osip_message_get_record_route(answered->response, 0, &recorded), 0) << "no Record-Route in the 200";
  ASSERT_EQ(0, send_ack(answered->did));
  ASSERT_TRUE(log_contains(callee_, "acked ok", 5000)) << callee_.log();
  if (callee_hangs_up) {
    Event closed = wait_for(EXOSIP_CALL_CLOSED, 5000);
    ASSERT_TRUE(closed) << callee_.log() << kamailio_.log();
    EXPECT_EQ(cid, closed->cid);
  } else {
    ASSERT_EQ(0, locked([&] { return eXosip_call_terminate(cid, answered->did); }));
    EXPECT_EQ(200, status_of(wait_for(EXOSIP_CALL_MESSAGE_ANSWERED, 5000)));
  }
  EXPECT_EQ(0, callee_.wait(5000)) << callee_.log();

  // Both went through the proxy, which logs every request it routes.
  const std::string proxy_log = kamailio_.log();
  EXPECT_NE(std::string::npos, proxy_log.find("ACK from sip:1001@127.0.0.1")) << proxy_log;
  const std::string bye = callee_hangs_up ? "BYE from sip:1002@127.0.0.1" : "BYE from sip:1001@127.0.0.1";
  EXPECT_NE(std::string::npos, proxy_log.find(bye)) << proxy_log;
  eXosip_clear_authentication_info();
}

INSTANTIATE_TEST_SUITE_P(WhoHangsUp, KamailioCallTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Callee" : "Caller"; });

}  // namespace
}  // namespace exosip_test
