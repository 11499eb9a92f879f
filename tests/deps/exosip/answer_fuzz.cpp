// Arbitrary answers to the stack's own REGISTER: registration handling, digest challenges
// answered with credentials, the 423 retry, rport learning. An input is up to four datagrams
// separated by "@@@@"; "@BRANCH@", "@CALLID@" and "@CSEQ@" in each become those of the REGISTER
// then in flight, so that answers reach its transaction (a challenge, then the answer to the
// retry). Each input gets a fresh stack, so nothing carries over and leak checks stay exact.
// No worker thread runs: the state machines are stepped here.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <sys/socket.h>

#include "exosip_internal.h"
#include "fuzz_support.h"
#include "testing/support/ports.h"

namespace {

int registrar_fd = -1;  // the registrar's socket: our REGISTERs arrive here
int registrar_port = 0;
int rid = 0;
constexpr char kSeparator[] = "@@@@";
constexpr int kMaxDatagrams = 4;

struct InFlight {
  std::string branch = "none";
  std::string call_id = "none";
  std::string cseq = "0";
} in_flight;

std::string header_value(const std::string& message, const std::string& name) {
  const size_t at = message.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "";
  const size_t start = at + name.size() + 4;
  return message.substr(start, message.find("\r\n", start) - start);
}

// Reads the REGISTERs sent since the last call; the newest is the one in flight.
void read_sent_registers() {
  char buffer[65536];
  ssize_t n;
  while ((n = recv(registrar_fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
    const std::string request(buffer, size_t(n));
    const std::string via = header_value(request, "Via");
    const size_t branch = via.find("branch=");
    if (branch == std::string::npos) continue;
    in_flight.branch = via.substr(branch + 7, via.find(';', branch) - branch - 7);
    in_flight.call_id = header_value(request, "Call-ID");
    in_flight.cseq = header_value(request, "CSeq").substr(0, header_value(request, "CSeq").find(' '));
  }
}

void start_stack() {
  exosip_fuzz::open_stack(registrar_port);
  int on = 1;
  eXosip_set_option(EXOSIP_OPT_UDP_LEARN_PORT, &on);
  eXosip_add_authentication_info("1001", "1001", "pw1001", nullptr, nullptr);
  const std::string registrar = "sip:127.0.0.1:" + std::to_string(registrar_port);
  osip_message_t* reg = nullptr;
  rid = eXosip_register_build_initial_register("sip:1001@127.0.0.1", registrar.c_str(), nullptr, 60, &reg);
  if (rid > 0) eXosip_register_send_register(rid, reg);
  exosip::worker_run_pass();
  read_sent_registers();
}

std::string with_tokens(std::string text) {
  const std::pair<const char*, const std::string*> tokens[] = {
      {"@BRANCH@", &in_flight.branch}, {"@CALLID@", &in_flight.call_id}, {"@CSEQ@", &in_flight.cseq}};
  for (const auto& [token, value] : tokens) {
    const size_t length = strlen(token);
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value->size())) {
      text.replace(at, length, *value);
    }
  }
  return text;
}

void send_to_stack(const std::string& datagram) {
  exosip_fuzz::deliver(registrar_fd, datagram.data(), datagram.size());
}

// Challenges are answered as the engine would; other events are dropped.
void handle_events() {
  while (eXosip_event_t* event = eXosip_event_wait(0, 0)) {
    if (event->type == EXOSIP_REGISTRATION_FAILURE && event->response != nullptr) eXosip_default_action(event);
    eXosip_event_free(event);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  exosip_fuzz::silence_traces();
  registrar_fd = testing_support::loopback_udp_socket(&registrar_port);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65000) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  eXosip_lock();
  start_stack();
  size_t begin = 0;
  for (int n = 0; n < kMaxDatagrams && begin <= input.size(); ++n) {
    const size_t end = std::min(input.find(kSeparator, begin), input.size());
    if (end > begin) send_to_stack(with_tokens(input.substr(begin, end - begin)));
    exosip::worker_run_pass();
    handle_events();
    exosip::worker_run_pass();
    read_sent_registers();
    begin = end + strlen(kSeparator);
  }
  eXosip_unlock();
  eXosip_quit();
  return 0;
}
