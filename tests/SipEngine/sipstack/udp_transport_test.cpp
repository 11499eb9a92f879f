// Our transport inside the stack, against silent and raw UDP peers on 127.0.0.1: the
// transaction timers as the stack runs them, TOS, short datagrams and what reaches the log.
#include "SipEngine/sipstack/udp_transport.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "SipEngine/scrambling/scrambling_settings.h"
#include "testing/support/ports.h"
#include "tests/SipEngine/sipstack/sip_test_phone.h"
#include "tests/deps/exosip/trace_capture.h"

namespace {

using Clock = std::chrono::steady_clock;

// A UDP socket on 127.0.0.1 that never answers by itself.
class RawPeer {
 public:
  RawPeer() { fd_ = testing_support::loopback_udp_socket(&port_); }
  ~RawPeer() { close(fd_); }
  int port() const { return port_; }
  int fd() const { return fd_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  // Sends from the peer's own socket, so the stack sees the peer's port as the source.
  void send_to(int port, const std::string& datagram) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Arrival times (s since start) of the datagrams each peer gets, by their first word.
class ArrivalRecorder {
 public:
  // Starts receiving at once on its own thread. It keeps only pointers, so the peers must outlive
  // the recorder: declare them first.
  ArrivalRecorder(std::vector<const RawPeer*> peers, Clock::time_point start)
      : peers_(std::move(peers)), start_(start), thread_([this] { run(); }) {}
  // The thread notices the flag after at most one 20 ms poll, and must be joined before the
  // members it uses go away.
  ~ArrivalRecorder() {
    stop_ = true;
    thread_.join();
  }
  // Returns a copy taken under the lock, as the thread may still be adding. A word that never
  // arrived gives an empty list, which is how a test shows that nothing was sent.
  std::vector<double> times(const RawPeer& peer, const std::string& first_word) {
    std::lock_guard<std::mutex> hold(lock_);
    return arrivals_[{peer.port(), first_word}];
  }

 private:
  void run() {
    std::vector<pollfd> fds;
    for (const RawPeer* peer : peers_) fds.push_back({peer->fd(), POLLIN, 0});
    while (!stop_) {
      if (poll(fds.data(), fds.size(), 20) <= 0) continue;
      for (size_t at = 0; at < fds.size(); ++at) {
        if (!(fds[at].revents & POLLIN)) continue;
        char buffer[4096];
        const ssize_t length = recv(fds[at].fd, buffer, sizeof buffer, 0);
        if (length <= 0) continue;
        const std::string text(buffer, static_cast<size_t>(length));
        const double now = std::chrono::duration<double>(Clock::now() - start_).count();
        std::lock_guard<std::mutex> hold(lock_);
        // The text up to the first space is the method of a request, for example "REGISTER". A
        // datagram without a space is recorded under its whole text.
        arrivals_[{peers_[at]->port(), text.substr(0, text.find(' '))}].push_back(now);
      }
    }
  }

  std::vector<const RawPeer*> peers_;
  Clock::time_point start_;
  std::mutex lock_;
  std::map<std::pair<int, std::string>, std::vector<double>> arrivals_;
  std::atomic<bool> stop_{false};
  // Declared last, so that the lock, the map and the stop flag exist before the thread starts
  // using them.
  std::thread thread_;
};

// An empty call_id leaves the header out altogether. The caller frees the message.
osip_message_t* parsed(const std::string& first_line, const std::string& call_id, const std::string& cseq) {
  std::string text = first_line + "\r\nVia: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bK1\r\n"
                     "From: <sip:a@127.0.0.1>;tag=1\r\nTo: <sip:b@127.0.0.1>\r\n";
  if (!call_id.empty()) text += "Call-ID: " + call_id + "\r\n";
  text += "CSeq: " + cseq + "\r\nContent-Length: 0\r\n\r\n";
  osip_message_t* message = nullptr;
  osip_message_init(&message);
  osip_message_parse(message, text.data(), text.size());
  return message;
}

// One received message and the mask expected after it. The mask carries over from row to row, so
// the order of the rows matters.
struct MaskCase {
  const char* name;
  const char* first_line;
  const char* call_id;
  const char* cseq;
  uint8_t mask_after;
};

// Received messages in order: INVITEs and every 1xx set the mask, the last one wins.
TEST(CallIdHooks, ReceivedInviteAndProvisionalAnswersSetTheRtpMask) {
  parser_init();  // the stack does this when it starts; no stack runs here
  set_rtp_xor_byte(0);
  const MaskCase cases[] = {
      {"INVITE", "INVITE sip:b@127.0.0.1 SIP/2.0", "abc@host", "1 INVITE", 0x61},
      {"200 to it", "SIP/2.0 200 OK", "xyz@host", "1 INVITE", 0x61},
      {"180 of another dialog", "SIP/2.0 180 Ringing", "Zed@host", "2 INVITE", 0x5A},
      {"100 to a REGISTER", "SIP/2.0 100 Trying", "reg@host", "3 REGISTER", 'r'},
      {"OPTIONS request", "OPTIONS sip:b@127.0.0.1 SIP/2.0", "opt@host", "4 OPTIONS", 'r'},
      {"INVITE without Call-ID", "INVITE sip:b@127.0.0.1 SIP/2.0", "", "5 INVITE", 'r'},
  };
  for (const MaskCase& test : cases) {
    osip_message_t* message = parsed(test.first_line, test.call_id, test.cseq);
    sipstack_on_incoming_message(message);
    osip_message_free(message);
    EXPECT_EQ(scrambling::rtp_xor_byte(), test.mask_after) << test.name;
  }
  osip_message_t* bye = parsed("BYE sip:b@127.0.0.1 SIP/2.0", "9dialog@host", "6 BYE");
  sipstack_on_dialog_request(bye);
  osip_message_free(bye);
  EXPECT_EQ(scrambling::rtp_xor_byte(), '9');
}

class UdpTransport : public ::testing::Test {
 protected:
  size_t trace_count(const std::string& needle) const { return trace_.count(needle); }

  void SetUp() override {
    // These settings live outside the phone, so both are switched off before the stack starts and
    // a test begins unscrambled.
    set_account_encryption(0);
    set_sip_key_encryption(0);
    ASSERT_TRUE(phone_.start());
  }
  void TearDown() override {
    phone_.stop();
    set_account_encryption(0);
  }

  exosip_test::TraceCapture trace_;
  SipTestPhone phone_;
};

constexpr double kSlack = 0.3;

void expect_times(const std::vector<double>& measured, const std::vector<double>& expected, const char* what) {
  ASSERT_EQ(measured.size(), expected.size()) << what;
  for (size_t at = 0; at < expected.size(); ++at) EXPECT_NEAR(measured[at], expected[at], kSlack) << what << " " << at;
}

// One request to a silent peer: sent at 0, 0.5, 1.5, 3.5 and 7.5 s, given up at 10 s.
void expect_unanswered_timeline(SipTestPhone& phone, const std::string& method,
                                const std::function<int(const std::string& address)>& send,
                                const std::set<eXosip_event_type_t>& failures) {
  // Declared before the recorder, so the recorder's thread has ended by the time this socket
  // closes.
  RawPeer silent;
  const auto start = Clock::now();
  ArrivalRecorder recorder({&silent}, start);
  ASSERT_GT(send(silent.address()), 0);
  // Waits past the expected 10 s, so a slightly late failure shows up as a wrong time rather than
  // as a missing event.
  eXosip_event_t* failure = phone.wait_for(failures, 11500);
  const double failed_at = std::chrono::duration<double>(Clock::now() - start).count();
  ASSERT_NE(failure, nullptr) << method;
  eXosip_event_free(failure);
  // The recorded arrivals are compared only after the failure, when no further retransmission is
  // due.
  expect_times(recorder.times(silent, method), {0, 0.5, 1.5, 3.5, 7.5}, method.c_str());
  EXPECT_NEAR(failed_at, 10.0, kSlack) << method;
}

TEST_F(UdpTransport, UnansweredRegisterFollowsOurTimers) {
  expect_unanswered_timeline(
      phone_, "REGISTER", [&](const std::string& to) { return phone_.send_register("1001", "pw1001", to); },
      {EXOSIP_REGISTRATION_FAILURE});
}

TEST_F(UdpTransport, UnansweredInviteFollowsOurTimers) {
  if (!sip_layer_builds_calls()) GTEST_SKIP() << "the SIP layer does not build INVITE dialogs yet";
  expect_unanswered_timeline(
      phone_, "INVITE", [&](const std::string& to) { return phone_.send_invite("1001", "1002", to); },
      {EXOSIP_CALL_NOANSWER, EXOSIP_CALL_REQUESTFAILURE});
}

TEST_F(UdpTransport, MessageTooLargeForADatagramFailsAtOnceAndSendsNothing) {
  RawPeer registrar;
  ArrivalRecorder recorder({&registrar}, Clock::now());
  // The message is built and sent by hand here, so the test takes the lock itself. It is released
  // before wait_for, which needs the stack to go on working.
  eXosip_lock();
  osip_message_t* reg = nullptr;
  const int rid = eXosip_register_build_initial_register(
      "sip:1001@127.0.0.1", ("sip:" + registrar.address()).c_str(), nullptr, 1800, &reg);
  ASSERT_GT(rid, 0);
  // 2100 characters of padding push the request over the size limit for one datagram.
  osip_message_set_header(reg, "X-Padding", std::string(2100, 'p').c_str());
  eXosip_register_send_register(rid, reg);
  eXosip_unlock();

  // 2 s is well short of the 10 s an unanswered REGISTER takes, so an event in time means the send
  // itself was reported as failed.
  eXosip_event_t* failure = phone_.wait_for({EXOSIP_REGISTRATION_FAILURE}, 2000);
  EXPECT_NE(failure, nullptr);
  eXosip_event_free(failure);
  EXPECT_TRUE(recorder.times(registrar, "REGISTER").empty());
  EXPECT_GE(trace_count("too large for a datagram"), 1u);
}

TEST_F(UdpTransport, SocketCarriesTheStacksDscp) {
  int tos = 0;
  socklen_t length = sizeof tos;
  ASSERT_EQ(getsockopt(sipstack_transport_socket(), IPPROTO_IP, IP_TOS, &tos, &length), 0);
  // The DSCP sits in the upper six bits of the TOS byte: 0x68 shifted right by two is 26, class
  // AF31.
  EXPECT_EQ(tos, 0x68);
}

TEST_F(UdpTransport, ShortDatagramsAreOnlyLoggedAndAccountModeDropsThemSilently) {
  RawPeer peer;
  // Counted beforehand because the trace still holds lines from earlier tests.
  const size_t dummies = trace_count("Dummy SIP message received");
  // The explicit length keeps the NUL, making five bytes.
  peer.send_to(phone_.port(), std::string("ping\0", 5));
  // Nothing signals the arrival of such a datagram, so the test gives the stack time to read it.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(trace_count("Dummy SIP message received"), dummies + 1);

  ASSERT_EQ(set_account_encryption_credentials("1001", "pw1001"), 0);
  set_account_encryption(1);
  peer.send_to(phone_.port(), std::string("ping\0", 5));
  peer.send_to(phone_.port(), "OPTIONS sip:1001@127.0.0.1 SIP/2.0\r\n\r\n");  // unframed: dropped too
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(trace_count("Dummy SIP message received"), dummies + 1);
  // Looks at the whole trace, so no other test in this process may have the stack receive a plain
  // OPTIONS.
  EXPECT_EQ(trace_count("Received message: \nOPTIONS"), 0u);
}

ino_t socket_inode(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 ? status.st_ino : 0;
}

bool wait_until(const std::function<bool()>& done, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return done();
}

// EAGAIN is no datagram; a real error (here an ICMP port unreachable that IP_RECVERR makes the
// next read report) reopens the socket under the same descriptor, on the same port.
TEST_F(UdpTransport, OnlyARealReadErrorReopensTheSocketAndItKeepsItsDescriptor) {
  const int fd = sipstack_transport_socket();
  const ino_t first_socket = socket_inode(fd);
  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(fd, &ready);
  eXosip_lock();
  EXPECT_EQ(0, scrambled_udp_read_message(&ready));  // nothing queued: EAGAIN
  eXosip_unlock();
  EXPECT_EQ(socket_inode(fd), first_socket);
  EXPECT_EQ(trace_count("Could not read socket"), 0u);

  const int on = 1;
  ASSERT_EQ(setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on), 0);
  const int closed_port = testing_support::free_udp_port();
  ASSERT_GT(phone_.send_register("1001", "pw1001", "127.0.0.1:" + std::to_string(closed_port)), 0);
  ASSERT_TRUE(wait_until([this] { return trace_count("Could not read socket") > 0; }, 3000));
  EXPECT_EQ(sipstack_transport_socket(), fd);
  EXPECT_NE(socket_inode(fd), first_socket);
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length), 0);
  EXPECT_EQ(ntohs(bound.sin_port), phone_.port());

  // The worker reads the new socket: a request sent to the port reaches the stack.
  RawPeer peer;
  peer.send_to(phone_.port(), "OPTIONS sip:1001@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP " + peer.address() +
                                  ";branch=z9hG4bKreopen\r\nFrom: <sip:p@127.0.0.1>;tag=1\r\n"
                                  "To: <sip:1001@127.0.0.1>\r\nCall-ID: reopen@test\r\nCSeq: 1 OPTIONS\r\n"
                                  "Content-Length: 0\r\n\r\n");
  EXPECT_TRUE(wait_until([this] { return trace_count("Received message: \nOPTIONS") > 0; }, 3000));
}

// Sends one REGISTER under each kind of scrambling, with the password in use both for the account
// and for the stack's authentication, then searches everything traced so far.
TEST_F(UdpTransport, SecretsNeverReachTheLog) {
  RawPeer registrar;
  ASSERT_EQ(set_account_encryption_credentials("1001", "account-password-1"), 0);
  // 15 is the length of the key text.
  ASSERT_EQ(set_encryption_key("key-text-secret", 15), 0);
  set_account_encryption(1);
  ASSERT_GT(phone_.send_register("1001", "account-password-1", registrar.address()), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  set_account_encryption(0);
  set_sip_key_encryption(1);
  ASSERT_GT(phone_.send_register("1002", "account-password-1", registrar.address()), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  set_sip_key_encryption(0);
  // Two sent lines for this registrar's port prove that the messages were traced, so the zero
  // counts below are not just an empty log.
  EXPECT_GE(trace_count("Message sent: (to dest=127.0.0.1:" + std::to_string(registrar.port())), 2u);
  EXPECT_EQ(trace_count("account-password-1"), 0u);
  EXPECT_EQ(trace_count("key-text-secret"), 0u);
}

}  // namespace
