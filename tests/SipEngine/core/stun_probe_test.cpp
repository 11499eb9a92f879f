/*
 * Runs the STUN probe over loopback sockets, against a real coturn and against a small server that
 * answers with wrong transaction ids. The coturn tests check both the raw result of
 * stun_probe_ports and what stun_nat_test_description writes into a local description. The others
 * cover the cases where the probe must leave the description alone, fail with -1, or finish
 * without an accepted answer. Local ports are picked fresh where a probe must bind them, because
 * the expected mapped ports are compared with them.
 */
#include "SipEngine/core/stun_probe.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "SipEngine/core/call_core.h"
#include "SipEngine/core/stun_message.h"
#include "SipEngine/core/stun_test.h"
#include "SipEngine/sal/media_description.h"
#include "testing/support/peer_process.h"
#include "testing/support/ports.h"

namespace {

using testing_support::PeerProcess;
using testing_support::TempDir;

// coturn listening on 127.0.0.1 and 127.0.0.2, which answers change requests from the other one.
class Coturn {
 public:
  // Returns true only once the coturn process itself holds both port_ and port_ + 1. Another
  // process may take a port between the pick and coturn's bind, so a failed wait stops the server
  // and tries a new pair, up to three times. If the process cannot be started at all, a new port
  // would not help and it gives up at once.
  bool start() {
    for (int attempt = 0; attempt < 3; ++attempt) {
      // Two ports in a row are needed: coturn uses the one after its listening port as the
      // alternate port for change requests.
      port_ = testing_support::free_udp_port(2);
      const std::string db = dir_.file("turndb");
      std::vector<std::string> argv = {
          "turnserver", "-n", "-L", "127.0.0.1", "-L", "127.0.0.2", "-E", "127.0.0.1",
          "-p", std::to_string(port_), "--min-port", "49160", "--max-port", "49200",
          "-f", "--allow-loopback-peers", "--no-tls", "--no-dtls", "--no-cli",
          "--userdb", db, "--pidfile", dir_.file("turnserver.pid"), "--log-file", "stdout", "--simple-log"};
      // When the tests run as root, the server is started as nobody.
      if (geteuid() == 0) argv.insert(argv.begin(), {"runuser", "-u", "nobody", "--"});
      if (!process_.start(argv, dir_.file("turn.log"))) return false;
      if (testing_support::wait_udp_bound_by(process_.pid(), port_, 10000) &&
          testing_support::wait_udp_bound_by(process_.pid(), port_ + 1, 5000))
        return true;
      process_.stop();
    }
    return false;
  }
  int port() const { return port_; }
  std::string log() const { return process_.log(); }

 private:
  // Declared before process_ and so destroyed after it: the directory with the log, database and
  // pid file outlives the process object.
  TempDir dir_{"coturn"};
  PeerProcess process_;
  int port_ = -1;
};

TEST(StunProbe, CoturnAnswersBothQuestionsForAudioAndVideo) {
  Coturn coturn;
  ASSERT_TRUE(coturn.start()) << coturn.log();
  // One port for audio and the next for video. No NAT lies between the probe and a loopback
  // server, so each mapped port must equal the local one.
  const int ports = testing_support::free_udp_port(2);
  const std::string server = "127.0.0.1:" + std::to_string(coturn.port());
  StunProbeResult result;
  ASSERT_EQ(stun_probe_ports(server.c_str(), ports, ports + 1, &result), 0);
  EXPECT_TRUE(result.has_video);
  for (const StunPortResult* port : {&result.audio, &result.video}) {
    EXPECT_TRUE(port->answered) << coturn.log();
    EXPECT_TRUE(port->changed_answered) << coturn.log();
    EXPECT_STREQ(port->changed_source, "127.0.0.2");
    EXPECT_STREQ(port->mapped_ip, "127.0.0.1");
  }
  EXPECT_EQ(result.audio.mapped_port, ports);
  EXPECT_EQ(result.video.mapped_port, ports + 1);
}

TEST(StunProbe, MappedAddressesBecomeTheCallsCandidates) {
  Coturn coturn;
  ASSERT_TRUE(coturn.start()) << coturn.log();
  const int ports = testing_support::free_udp_port(2);
  CallCore core;
  const std::string server = "127.0.0.1:" + std::to_string(coturn.port());
  core.stun_server = strdup(server.c_str());
  core.video_enabled = 1;
  MediaDescription* local = media_description_new();
  local->nstreams = 2;
  local->streams[0].type = STREAM_AUDIO;
  local->streams[1].type = STREAM_VIDEO;
  std::strcpy(local->addr, "192.0.2.1");
  stun_nat_test_description(&core, local, ports, ports + 1);
  EXPECT_STREQ(local->streams[0].candidates[0].addr, "127.0.0.1");
  EXPECT_EQ(local->streams[0].candidates[0].port, ports);
  EXPECT_STREQ(local->streams[1].candidates[0].addr, "127.0.0.1");
  EXPECT_EQ(local->streams[1].candidates[0].port, ports + 1);
  EXPECT_STREQ(local->addr, "127.0.0.1");
  media_description_unref(local);
  std::free(core.stun_server);
  // The string was allocated and freed by the test, so the pointer is cleared to keep the core
  // from holding a dangling one until it goes out of scope.
  core.stun_server = nullptr;
}

TEST(StunProbe, NoServerOrIpv6LeavesTheDescription) {
  CallCore core;
  MediaDescription* local = media_description_new();
  local->nstreams = 1;
  std::strcpy(local->addr, "192.0.2.1");
  // The first call has no server set. The second has one, but IPv6 is on. Neither may touch the
  // address or add a candidate.
  stun_nat_test_description(&core, local, 40000, -1);
  core.ipv6 = 1;
  core.stun_server = strdup("127.0.0.1");
  stun_nat_test_description(&core, local, 40000, -1);
  EXPECT_STREQ(local->addr, "192.0.2.1");
  EXPECT_STREQ(local->streams[0].candidates[0].addr, "");
  media_description_unref(local);
  std::free(core.stun_server);
  core.stun_server = nullptr;
}

TEST(StunProbe, UnresolvableServerOrTakenPortStopsTheTest) {
  StunProbeResult result;
  // A name with blanks: the resolver refuses it without asking a name server.
  EXPECT_EQ(stun_probe_ports("no such host:3478", 40000, -1, &result), -1);
  const int port = testing_support::free_udp_port();
  // Holds the port while the probe runs, so the probe cannot bind it and must return -1. The
  // socket is closed only after that check.
  const int fd = bound_udp_socket(port);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(stun_probe_ports("127.0.0.1:3478", port, -1, &result), -1);
  close(fd);
}

// A server of our own that answers every request, but with a foreign transaction id.
class ForgingServer {
 public:
  ForgingServer() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    port_ = testing_support::free_udp_port();
    address.sin_port = htons(static_cast<uint16_t>(port_));
    // The socket is bound before the thread starts and before the constructor returns, so a
    // request sent right after construction waits in the socket's queue.
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    thread_ = std::thread([this] { serve(); });
  }
  ~ForgingServer() {
    // The order matters: the thread sees the flag within one 20 ms poll and is joined before the
    // socket is closed. Closing first would leave it polling a descriptor that may already belong
    // to something else.
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  int port() const { return port_; }
  int answers() const { return answers_; }

 private:
  static std::vector<uint8_t> answer(const uint8_t* id, uint32_t ip, uint16_t port) {
    // A success answer whose body is 12 bytes long, exactly the one MAPPED-ADDRESS attribute added
    // below.
    std::vector<uint8_t> out = {0x01, 0x01, 0x00, 0x0c};
    out.insert(out.end(), id, id + 16);
    out.insert(out.end(), {0x00, 0x01, 0x00, 0x08, 0x00, 0x01, uint8_t(port >> 8), uint8_t(port),
                           uint8_t(ip >> 24), uint8_t(ip >> 16), uint8_t(ip >> 8), uint8_t(ip)});
    return out;
  }
  void serve() {
    while (!stop_) {
      pollfd pfd{fd_, POLLIN, 0};
      if (poll(&pfd, 1, 20) <= 0) continue;
      uint8_t request[2048];
      sockaddr_in from{};
      socklen_t length = sizeof(from);
      const ssize_t got = recvfrom(fd_, request, sizeof(request), 0, reinterpret_cast<sockaddr*>(&from), &length);
      // The id lies in bytes 4 to 19, so a shorter datagram has no complete id to alter.
      if (got < 20) continue;
      uint8_t foreign[16];
      // XOR with a non-zero constant changes each byte, so the id can never match the one asked
      // for. The rest of the reply is well formed, which leaves the id as the only ground for
      // ignoring it.
      for (int i = 0; i < 16; ++i) foreign[i] = static_cast<uint8_t>(request[4 + i] ^ 0x5a);
      const std::vector<uint8_t> reply = answer(foreign, 0x0a090909, 9999);
      sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
      ++answers_;
    }
  }
  int fd_ = -1;
  int port_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> answers_{0};
  std::thread thread_;
};

TEST(StunProbe, AnswerWithForeignIdIsIgnored) {
  ForgingServer server;
  const int port = testing_support::free_udp_port();
  StunProbeResult result;
  const std::string address = "127.0.0.1:" + std::to_string(server.port());
  // Silence is a finding and not an error: the probe returns 0 and leaves the answered flags
  // false.
  ASSERT_EQ(stun_probe_ports(address.c_str(), port, -1, &result), 0);
  // One request for each of the two questions on the audio port. With -1 as video port there are
  // no others, and a resend would raise the count.
  EXPECT_EQ(server.answers(), 2);
  EXPECT_FALSE(result.audio.answered);
  EXPECT_FALSE(result.audio.changed_answered);
  EXPECT_STREQ(result.audio.mapped_ip, "");
}

}  // namespace
