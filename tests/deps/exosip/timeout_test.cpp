// Requests to a peer that never answers end in a failure event without answer once the
// transaction times out. This executable shortens libosip2's timer F the way the engine's own
// timer constructors replace the library's (a definition in the executable wins), so the test
// waits 2 s instead of 32 s.
#include <chrono>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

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

// A bound socket that reads nothing back to the sender.
class SilentPeer {
 public:
  SilentPeer() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~SilentPeer() { close(fd_); }
  int port() const { return port_; }
  int datagrams_received() {
    char buffer[4096];
    int count = 0;
    while (recv(fd_, buffer, sizeof buffer, 0) > 0) ++count;
    return count;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class TimeoutTest : public StackTest {
 protected:
  SilentPeer peer_;
  std::string peer_uri() const { return "sip:127.0.0.1:" + std::to_string(peer_.port()); }
};

void expect_timed_out(const Event& failure, std::chrono::steady_clock::time_point sent) {
  ASSERT_TRUE(failure);
  EXPECT_EQ(nullptr, failure->response);
  EXPECT_NE(nullptr, failure->request);
  EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(kTimerFMs - 100));
}

TEST_F(TimeoutTest, UnansweredOptionsFailsAfterRetransmissions) {
  const auto sent = std::chrono::steady_clock::now();
  const std::string to = "sip:probe@127.0.0.1:" + std::to_string(peer_.port());
  const int tid = locked([&] {
    osip_message_t* options = nullptr;
    int err = eXosip_options_build_request(&options, to.c_str(), "sip:1001@127.0.0.1", nullptr);
    return err != 0 ? err : eXosip_options_send_request(options);
  });
  ASSERT_GT(tid, 0);
  Event failure = next_event(kTimerFMs + 3000);
  ASSERT_TRUE(failure);
  EXPECT_EQ(EXOSIP_MESSAGE_REQUESTFAILURE, failure->type);
  EXPECT_EQ(tid, failure->tid);
  expect_timed_out(failure, sent);
  EXPECT_GE(peer_.datagrams_received(), 3) << "sent at 0, 0.5 and 1.5 s";
}

TEST_F(TimeoutTest, UnansweredRegisterFailsWithoutStatus) {
  const auto sent = std::chrono::steady_clock::now();
  const int rid = locked([&] {
    osip_message_t* reg = nullptr;
    const int id = eXosip_register_build_initial_register("sip:1001@127.0.0.1", peer_uri().c_str(), nullptr, 60, &reg);
    return (id > 0 && eXosip_register_send_register(id, reg) == 0) ? id : -1;
  });
  ASSERT_GT(rid, 0);
  Event failure = next_event(kTimerFMs + 3000);
  ASSERT_TRUE(failure);
  EXPECT_EQ(EXOSIP_REGISTRATION_FAILURE, failure->type);
  EXPECT_EQ(rid, failure->rid);
  expect_timed_out(failure, sent);
}

}  // namespace
}  // namespace exosip_test
