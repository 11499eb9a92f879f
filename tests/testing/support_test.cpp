// The peers every integration test relies on come up on loopback and go away by their pid.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/support/files.h"
#include "testing/support/kamailio.h"
#include "testing/support/peer_process.h"
#include "testing/support/ports.h"

using namespace testing_support;

TEST(Peers, KamailioAnswersAnOptionsProbeFromSipp) {
  Kamailio kamailio;
  ASSERT_TRUE(kamailio.start()) << kamailio.log();
  TempDir dir;
  const int port = free_udp_port();
  // sipp's built-in OPTIONS client is its "uac" scenario replaced by a tiny file.
  const std::string scenario = dir.file("options.xml");
  FILE* f = fopen(scenario.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs(R"(<?xml version="1.0" encoding="ISO-8859-1" ?>
<scenario name="options">
  <send retrans="500"><![CDATA[
OPTIONS sip:[remote_ip]:[remote_port] SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
From: <sip:probe@[local_ip]:[local_port]>;tag=[pid]o[call_number]
To: <sip:[remote_ip]:[remote_port]>
Call-ID: [call_id]
CSeq: 1 OPTIONS
Max-Forwards: 70
Content-Length: 0

]]></send>
  <recv response="407"/>
</scenario>
)", f);
  fclose(f);
  const int code = run_to_completion({"sipp", kamailio.address(), "-sf", scenario, "-i", "127.0.0.1", "-p",
                                      std::to_string(port), "-m", "1", "-nostdin", "-timeout", "10s"},
                                     dir.file("sipp.log"), 15000);
  EXPECT_EQ(code, 0) << kamailio.log();
  kamailio.stop();
}

TEST(Peers, StopEndsAProgramThatIgnoresNothing) {
  TempDir dir;
  PeerProcess p;
  ASSERT_TRUE(p.start({"sleep", "30"}, dir.file("sleep.log")));
  EXPECT_TRUE(p.running());
  EXPECT_EQ(p.stop(1000), 128 + 15);
  EXPECT_FALSE(p.running());
}

// Whether pid is gone or dead (a zombie waits for init to reap it) within timeout_ms.
bool ends_within(pid_t pid, int timeout_ms) {
  for (int waited = 0; waited <= timeout_ms; waited += 10) {
    const std::string text = testing_support::read_file("/proc/" + std::to_string(pid) + "/stat");
    const size_t name_end = text.rfind(')');
    if (text.empty() || (name_end != std::string::npos && text.compare(name_end, 3, ") Z") == 0)) return true;
    usleep(10 * 1000);
  }
  return false;
}

// timeout(1) passes SIGTERM on and waits for its child; a child that ignores it must not outlive
// the wrapper that stop() kills.
TEST(Peers, StopEndsTheChildOfAWrapperThatIgnoresTerm) {
  TempDir dir;
  PeerProcess wrapper;
  ASSERT_TRUE(wrapper.start({"timeout", "60", "bash", "-c", "trap '' TERM; sleep 60 & wait; wait"},
                            dir.file("wrapper.log")));
  std::vector<pid_t> tree;
  for (int tries = 0; tries < 500 && tree.size() < 3; ++tries) {  // timeout, bash, sleep
    usleep(10 * 1000);
    tree = process_tree(wrapper.pid());
  }
  ASSERT_EQ(tree.size(), 3u);
  EXPECT_EQ(wrapper.stop(300), 128 + 9);
  for (pid_t pid : tree) EXPECT_TRUE(ends_within(pid, 2000)) << "pid " << pid << " is still running";
}

// A peer is ready only once its own socket is bound: a port another process holds does not count.
TEST(Peers, PortBoundByAPeerIsTheOneItsProcessTreeHolds) {
  TempDir dir;
  const int port = free_udp_port();
  PeerProcess peer;  // a child of timeout binds the port, as with the tests' sipp
  ASSERT_TRUE(peer.start({"timeout", "20", "python3", "-c",
                          "import socket,time; s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM); "
                          "s.bind(('127.0.0.1'," + std::to_string(port) + ")); time.sleep(20)"},
                         dir.file("peer.log")));
  EXPECT_TRUE(wait_udp_bound_by(peer.pid(), port, 5000)) << peer.log();
  PeerProcess bystander;
  ASSERT_TRUE(bystander.start({"sleep", "20"}, dir.file("sleep.log")));
  EXPECT_TRUE(wait_udp_bound(port, 100));
  EXPECT_FALSE(wait_udp_bound_by(bystander.pid(), port, 200));
}

// The addresses a process listens on, as tests of the loopback rule read them.
TEST(Peers, UdpLocalAddressesOfAProcessAreItsOwnSockets) {
  int port = 0;
  const int fd = loopback_udp_socket(&port);
  const std::vector<std::string> mine = udp_local_addresses_of(getpid());
  close(fd);
  EXPECT_NE(std::find(mine.begin(), mine.end(), "127.0.0.1:" + std::to_string(port)), mine.end());
  const std::vector<std::string> after = udp_local_addresses_of(getpid());
  EXPECT_EQ(std::find(after.begin(), after.end(), "127.0.0.1:" + std::to_string(port)), after.end());
}
