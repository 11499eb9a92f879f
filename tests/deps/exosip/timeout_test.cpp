// Requests to a peer that never answers end in a failure event without answer once the
// transaction times out. This executable shortens libosip2's timer F the way the engine's own
// timer constructors replace the library's (a definition in the executable wins), so the test
// waits 2 s instead of 32 s.
#include <chrono>

#include <gtest/gtest.h>

#include "raw_peer.h"
#include "stack_fixture.h"

namespace {

constexpr int kTimerFMs = 2000;

void start_timer(struct timeval* start, int length_ms) {
  osip_gettimeofday(start, nullptr);
  add_gettimeofday(start, length_ms);
}

}  // namespace

extern "C" int __osip_nict_init(osip_nict_t** nict, osip_t*, osip_message_t* request) {
  *nict = static_cast<osip_nict_t*>(osip_malloc(sizeof(osip_nict_t)));
  if (*nict == nullptr) return OSIP_NOMEM;
  memset(*nict, 0, sizeof(osip_nict_t));
  (*nict)->timer_e_length = 500;
  (*nict)->timer_e_start.tv_sec = -1;
  (*nict)->timer_f_length = kTimerFMs;
  start_timer(&(*nict)->timer_f_start, kTimerFMs);
  (*nict)->timer_k_length = 5000;
  (*nict)->timer_k_start.tv_sec = -1;
  osip_uri_t* uri = request->req_uri;
  (*nict)->destination = osip_strdup(uri->host);
  (*nict)->port = uri->port ? osip_atoi(uri->port) : 5060;
  return OSIP_SUCCESS;
}

namespace exosip_test {
namespace {

// The peer reads nothing and answers nothing.
class TimeoutTest : public StackTest {
 protected:
  std::string peer_uri() const { return "sip:127.0.0.1:" + std::to_string(peer_.port()); }

  // The failure event of the request sent by send(), once the transaction times out.
  template <typename Send>
  Event failure_of(Send send, eXosip_event_type_t type) {
    const auto sent = std::chrono::steady_clock::now();
    const int id = locked(send);
    EXPECT_GT(id, 0);
    Event failure = next_event(kTimerFMs + 3000);
    EXPECT_TRUE(failure);
    if (!failure) return failure;
    EXPECT_EQ(type, failure->type);
    EXPECT_EQ(nullptr, failure->response);
    EXPECT_NE(nullptr, failure->request);
    EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(kTimerFMs - 100));
    EXPECT_EQ(id, type == EXOSIP_REGISTRATION_FAILURE ? failure->rid : failure->tid);
    return failure;
  }

  RawPeer peer_;
};

TEST_F(TimeoutTest, UnansweredOptionsFailsAfterRetransmissions) {
  const std::string to = "sip:probe@127.0.0.1:" + std::to_string(peer_.port());
  failure_of(
      [&] {
        osip_message_t* options = nullptr;
        int err = eXosip_options_build_request(&options, to.c_str(), "sip:1001@127.0.0.1", nullptr);
        return err != 0 ? err : eXosip_options_send_request(options);
      },
      EXOSIP_MESSAGE_REQUESTFAILURE);
  EXPECT_GE(peer_.drain(), 3) << "sent at 0, 0.5 and 1.5 s";
}

TEST_F(TimeoutTest, UnansweredRegisterFailsWithoutStatus) {
  failure_of(
      [&] {
        osip_message_t* reg = nullptr;
        const int rid =
            eXosip_register_build_initial_register("sip:1001@127.0.0.1", peer_uri().c_str(), nullptr, 60, &reg);
        return (rid > 0 && eXosip_register_send_register(rid, reg) == 0) ? rid : -1;
      },
      EXOSIP_REGISTRATION_FAILURE);
}

}  // namespace
}  // namespace exosip_test
