// Quit and init again leave nothing behind: the core resets the stack on every network change,
// so many cycles in one process must keep threads, sockets and memory flat.
#include <atomic>
#include <chrono>
#include <dirent.h>
#include <poll.h>
#include <thread>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include "raw_peer.h"
#include "stack_fixture.h"
#include "trace_capture.h"

namespace exosip_test {
namespace {

int count_entries(const char* dir) {
  DIR* d = opendir(dir);
  int count = 0;
  while (dirent* entry = readdir(d)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(d);
  return count;
}

// A registrar written apart from the stack: answers every REGISTER with 200.
class TinyRegistrar {
 public:
  TinyRegistrar() {
    fd_ = testing_support::loopback_udp_socket(&port_);
    thread_ = std::thread([this] { serve(); });
  }
  ~TinyRegistrar() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  int port() const { return port_; }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buffer[4096];
      sockaddr_in from{};
      socklen_t from_len = sizeof from;
      const ssize_t n = recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &from_len);
      if (n <= 0) continue;
      const std::string request(buffer, size_t(n));
      if (request.rfind("REGISTER ", 0) != 0) continue;
      const std::string answer =
          answer_for(request, "200 OK", header_line(request, "Contact") + ";expires=60\r\n");
      sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), from_len);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

int register_once(int registrar_port) {
  const std::string proxy = "sip:127.0.0.1:" + std::to_string(registrar_port);
  return locked([&] {
    osip_message_t* reg = nullptr;
    const int rid = eXosip_register_build_initial_register("sip:1001@127.0.0.1", proxy.c_str(), nullptr, 60, &reg);
    return (rid > 0 && eXosip_register_send_register(rid, reg) == 0) ? rid : -1;
  });
}

TEST(StackLifecycle, FiftyQuitInitCyclesLeaveNoThreadSocketOrEvent) {
  TinyRegistrar registrar;
  const int port = testing_support::free_udp_port();
  const int fds_before = count_entries("/proc/self/fd");
  const int threads_before = count_entries("/proc/self/task");
  for (int cycle = 0; cycle < 50; ++cycle) {
    ASSERT_EQ(0, eXosip_init()) << "cycle " << cycle;
    EXPECT_EQ(nullptr, eXosip_event_wait(0, 0)) << "an event of the previous cycle survived";
    // The same port each time: a socket left open would make this fail.
    ASSERT_EQ(0, eXosip_listen_addr(IPPROTO_UDP, "127.0.0.1", port, AF_INET, 0)) << "cycle " << cycle;
    ASSERT_GT(register_once(registrar.port()), 0);
    if (cycle % 2 == 0) {
      Event ok = wait_for(EXOSIP_REGISTRATION_SUCCESS, 3000);
      ASSERT_TRUE(ok) << "cycle " << cycle;
    } else {
      // Quit with the answer still queued or on its way.
      eXosip_event_t* pending = eXosip_event_wait(0, 20);
      if (pending != nullptr) eXosip_event_free(pending);
    }
    eXosip_quit();
  }
  EXPECT_EQ(fds_before, count_entries("/proc/self/fd"));
  // A joined thread's task entry can outlive the join by a moment; give it up to a second.
  for (int i = 0; i < 100 && count_entries("/proc/self/task") != threads_before; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(threads_before, count_entries("/proc/self/task"));
}

TEST(StackLifecycle, QuitWithoutListeningAndDoubleInit) {
  ASSERT_EQ(0, eXosip_init());
  EXPECT_NE(0, eXosip_init());
  eXosip_quit();
  eXosip_quit();
  ASSERT_EQ(0, eXosip_init());
  eXosip_quit();
}

TEST(StackLifecycle, EventWaitWithZeroTimeoutsReturnsAtOnce) {
  ASSERT_EQ(0, eXosip_init());
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  EXPECT_EQ(nullptr, eXosip_event_wait(0, 0));
  // Far apart on purpose: a loaded machine stretches "at once", never to a second.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
  const auto waiting = Clock::now();
  EXPECT_EQ(nullptr, eXosip_event_wait(1, 500));
  EXPECT_GE(Clock::now() - waiting, std::chrono::milliseconds(1500)) << "a real timeout does wait";
  eXosip_quit();
}

TEST(StackLifecycle, TracesReachTheInstalledFunction) {
  TraceCapture trace;
  TinyRegistrar registrar;
  ASSERT_EQ(0, eXosip_init());
  ASSERT_EQ(0, eXosip_listen_addr(IPPROTO_UDP, "127.0.0.1", 0, AF_INET, 0));
  ASSERT_GT(register_once(registrar.port()), 0);
  EXPECT_TRUE(wait_for(EXOSIP_REGISTRATION_SUCCESS, 3000));
  eXosip_quit();
  const std::string traced = trace.text();
  EXPECT_NE(std::string::npos, traced.find("Message sent: (to dest=127.0.0.1:" + std::to_string(registrar.port())));
  EXPECT_NE(std::string::npos, traced.find("Received message: \nSIP/2.0 200 OK"));
}

}  // namespace
}  // namespace exosip_test
