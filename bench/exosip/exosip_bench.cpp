// What one incoming OPTIONS costs the stack, and the rate one worker sustains under a sipp
// OPTIONS flood. Prints both; not a test.
//   exosip_bench [flood_count] [flood_rate]
#include <arpa/inet.h>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "exosip_internal.h"
#include "testing/support/files.h"
#include "testing/support/kamailio.h"
#include "testing/support/peer_process.h"
#include "testing/support/ports.h"

namespace {

using Clock = std::chrono::steady_clock;

void no_trace(const char*, int, osip_trace_level_t, const char*, va_list) {}

std::string options_request(int n, int port, int from_port) {
  const std::string id = std::to_string(n);
  return "OPTIONS sip:probe@127.0.0.1:" + std::to_string(port) + " SIP/2.0\r\n" +
         "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(from_port) + ";branch=z9hG4bKbench" + id + ";rport\r\n" +
         "From: <sip:bench@127.0.0.1>;tag=b" + id + "\r\nTo: <sip:probe@127.0.0.1>\r\n" + "Call-ID: bench" + id +
         "@127.0.0.1\r\nCSeq: 1 OPTIONS\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
}

// One OPTIONS through parse, Via fix, transaction, event, answer and send, stepped by hand (no
// worker). The stack is renewed every batch so the live transactions stay as few as a real
// user agent has.
double microseconds_per_options() {
  // Answers go to a socket of ours, as to a live peer (a closed port would cost an ICMP each).
  int sink_port = 0;
  const int sink = testing_support::loopback_udp_socket(&sink_port);
  constexpr int kBatches = 20;
  constexpr int kPerBatch = 500;
  double total_us = 0;
  for (int batch = 0; batch < kBatches; ++batch) {
    eXosip_init();
    snprintf(eXtl_udp.proto_ifs, sizeof eXtl_udp.proto_ifs, "127.0.0.1");
    eXtl_udp.proto_port = 0;
    eXtl_udp.proto_family = AF_INET;
    eXtl_udp.tl_open();
    std::vector<std::string> texts;
    for (int i = 0; i < kPerBatch; ++i) {
      texts.push_back(options_request(batch * kPerBatch + i, eXtl_udp.proto_port, sink_port));
    }
    const auto start = Clock::now();
    eXosip_lock();
    for (auto& text : texts) {
      _eXosip_handle_incoming_message(text.data(), text.size(), udp_tl_get_socket(),
                                      const_cast<char*>("127.0.0.1"), sink_port);
      exosip::worker_run_pass();
      eXosip_event_t* event = eXosip_event_wait(0, 0);
      if (event != nullptr) {
        eXosip_options_send_answer(event->tid, 200, nullptr);
        eXosip_event_free(event);
      }
      exosip::worker_run_pass();
    }
    eXosip_unlock();
    total_us += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    eXosip_quit();
    char drain[4096];
    while (recv(sink, drain, sizeof drain, MSG_DONTWAIT) > 0) {
    }
  }
  close(sink);
  return total_us / (kBatches * kPerBatch);
}

std::string flood_scenario(const testing_support::TempDir& dir) {
  std::string scenario = testing_support::read_file(testing_support::testing_file("sipp/uac_request.xml"));
  for (size_t at = scenario.find("@METHOD@"); at != std::string::npos; at = scenario.find("@METHOD@")) {
    scenario.replace(at, 8, "OPTIONS");
  }
  const std::string path = dir.file("flood.xml");
  std::ofstream(path) << scenario;
  return path;
}

// sipp floods the running stack; the main thread answers as the engine's pump would.
void flood(int count, int rate) {
  eXosip_init();
  const int port = testing_support::free_udp_port();
  if (eXosip_listen_addr(IPPROTO_UDP, "127.0.0.1", port, AF_INET, 0) != 0) {
    printf("flood: cannot listen\n");
    return;
  }
  testing_support::TempDir dir("exosip-bench");
  testing_support::PeerProcess sipp;
  const int sipp_port = testing_support::free_udp_port();
  sipp.start({"timeout", "120", "sipp", "127.0.0.1:" + std::to_string(port), "-sf", flood_scenario(dir), "-i",
              "127.0.0.1", "-p", std::to_string(sipp_port), "-m", std::to_string(count), "-r", std::to_string(rate),
              "-l", "5000", "-key", "via_host", "127.0.0.1", "-nostdin", "-s", "probe"},
             dir.file("sipp.log"));
  int answered = 0;
  Clock::time_point first{}, last{};
  while (answered < count) {
    eXosip_event_t* event = eXosip_event_wait(5, 0);
    if (event == nullptr) break;  // the flood is over or stalled
    if (event->type == EXOSIP_MESSAGE_NEW) {
      eXosip_lock();
      eXosip_options_send_answer(event->tid, 200, nullptr);
      eXosip_unlock();
      if (answered++ == 0) first = Clock::now();
      last = Clock::now();
    }
    eXosip_event_free(event);
  }
  const int sipp_exit = sipp.wait(30000);
  const double seconds = std::chrono::duration<double>(last - first).count();
  printf("flood: %d of %d OPTIONS answered in %.2f s: %.0f requests/s (sipp offered %d/s, exit %d)\n", answered,
         count, seconds, seconds > 0 ? (answered - 1) / seconds : 0.0, rate, sipp_exit);
  eXosip_quit();
}

}  // namespace

int main(int argc, char** argv) {
  // Measure the stack, not the log: every trace level off.
  osip_trace_initialize_func(TRACE_LEVEL0, no_trace);
  const int count = argc > 1 ? atoi(argv[1]) : 10000;
  const int rate = argc > 2 ? atoi(argv[2]) : 5000;
  printf("one incoming OPTIONS (parse, transaction, event, answer): %.2f us\n", microseconds_per_options());
  if (count > 0) flood(count, rate);
  return 0;
}
