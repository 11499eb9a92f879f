/*
 * Brings up the process-wide eXosip stack for one test, reads its events and starts sipp as the
 * other side. The eXosip calls take no stack handle, so the fixture and the free functions all
 * work on the same stack. Events are therefore available between SetUp and TearDown, and taking
 * one removes it for every later reader.
 */
#include "stack_fixture.h"

#include <chrono>

#include "testing/support/kamailio.h"

namespace exosip_test {

Event next_event(int timeout_ms) {
  // eXosip takes whole seconds and the remaining milliseconds: 2500 becomes 2 and 500.
  return Event(eXosip_event_wait(timeout_ms / 1000, timeout_ms % 1000));
}

Event wait_for(eXosip_event_type_t type, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    // Waits in slices of 50 ms so that the deadline is checked even when nothing or the wrong type
    // arrives. The last slice may overrun it by up to 50 ms.
    Event event = next_event(50);
    if (event && event->type == type) return event;
  }
  return nullptr;
}

int status_of(const Event& event) {
  return (event && event->response) ? event->response->status_code : 0;
}

std::string header_value(const osip_message_t* msg, const char* name) {
  osip_header_t* header = nullptr;
  osip_message_header_get_byname(msg, name, 0, &header);
  return (header && header->hvalue) ? header->hvalue : "";
}

std::string via_param(const osip_message_t* msg, const char* name) {
  osip_via_t* via = nullptr;
  osip_message_get_via(msg, 0, &via);
  osip_generic_param_t* param = nullptr;
  if (via != nullptr) osip_via_param_get_byname(via, const_cast<char*>(name), &param);
  // A parameter without a value, such as a bare ";rport", also reads as "<absent>".
  return (param && param->gvalue) ? param->gvalue : "<absent>";
}

bool start_sipp(testing_support::PeerProcess& peer, const std::string& scenario, int sipp_port,
                const std::string& target, const std::vector<std::string>& extra,
                const std::string& log_path) {
  // timeout ends a sipp that hangs after 30 s.
  std::vector<std::string> argv = {"timeout", "30", "sipp"};
  if (!target.empty()) argv.push_back(target);
  const std::string path = scenario[0] == '/' ? scenario : testing_support::testing_file("sipp/" + scenario);
  const std::vector<std::string> common = {"-sf", path, "-i",
                                           "127.0.0.1", "-p", std::to_string(sipp_port), "-m", "1",
                                           "-nostdin", "-trace_err", "-error_file", log_path + ".errors"};
  argv.insert(argv.end(), common.begin(), common.end());
  argv.insert(argv.end(), extra.begin(), extra.end());
  if (!peer.start(argv, log_path)) return false;
  return testing_support::wait_udp_bound_by(peer.pid(), sipp_port, 5000);
}

void StackTest::SetUp() {
  ASSERT_EQ(0, eXosip_init());
  // The port is free when picked but may be taken before the stack binds it, so a failure leads to
  // a new candidate, five at most. port_ is set after a successful listen and otherwise stays -1.
  for (int attempt = 0; attempt < 5 && port_ < 0; ++attempt) {
    const int candidate = testing_support::free_udp_port();
    if (eXosip_listen_addr(IPPROTO_UDP, "127.0.0.1", candidate, AF_INET, 0) == 0) port_ = candidate;
  }
  ASSERT_GT(port_, 0);
}

void StackTest::TearDown() { eXosip_quit(); }

std::string StackTest::contact_uri(const std::string& user) const {
  return "<sip:" + user + "@127.0.0.1:" + std::to_string(port_) + ">";
}

}  // namespace exosip_test
