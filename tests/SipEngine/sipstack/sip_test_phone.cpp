/*
 * Drives the process-wide eXosip stack as a small phone: start brings the stack up on a loopback
 * UDP port, the send calls build and send requests, and wait_for pumps events until a wanted type
 * turns up. Challenges are answered inside wait_for, so a request that needs credentials only gets
 * further while somebody is waiting. Requests are built and sent under the stack's lock, which
 * StackLock holds for one scope.
 */
#include "tests/SipEngine/sipstack/sip_test_phone.h"

#include <chrono>
#include <cstring>

#include <netinet/in.h>
#include <sys/socket.h>

#include "SipEngine/sipstack/udp_transport.h"
#include "testing/support/ports.h"

namespace {

// Scope guard for the stack's lock, so the early returns in the send methods release it too.
struct StackLock {
  StackLock() { eXosip_lock(); }
  ~StackLock() { eXosip_unlock(); }
};

bool is_challenge(const eXosip_event_t* event) {
  const int status = response_status(event);
  return status == 401 || status == 407;
}

}  // namespace

int response_status(const eXosip_event_t* event) {
  return event != nullptr && event->response != nullptr ? event->response->status_code : 0;
}

// Probes with a trial INVITE that is freed and never sent, so no peer sees it.
bool sip_layer_builds_calls() {
  StackLock hold;
  osip_message_t* invite = nullptr;
  const int built = eXosip_call_build_initial_invite(&invite, "sip:a@127.0.0.1", "sip:b@127.0.0.1", nullptr, nullptr);
  osip_message_free(invite);
  return built == 0;
}

bool SipTestPhone::start(const PhoneOptions& options) {
  if (eXosip_init() != 0) return false;
  // Set before the listen attempts, so that stop() still shuts the stack down when none of them
  // succeeds.
  running_ = true;
  sipstack_transport_install();
  eXosip_set_option(EXOSIP_OPT_UDP_KEEP_ALIVE, &options.keep_alive_ms);
  const int learn = options.learn_port ? 1 : 0;
  eXosip_set_option(EXOSIP_OPT_UDP_LEARN_PORT, &learn);
  const int rport = 1;
  eXosip_set_option(EXOSIP_OPT_USE_RPORT, &rport);
  // A port found free can be taken before the stack binds it, so each attempt asks for a new one.
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = testing_support::free_udp_port();
    if (eXosip_listen_addr(IPPROTO_UDP, "127.0.0.1", port_, AF_INET, 0) == 0) return true;
  }
  return false;
}

void SipTestPhone::stop() {
  if (!running_) return;
  eXosip_quit();
  running_ = false;
}

int SipTestPhone::send_register(const std::string& user, const std::string& password, const std::string& server) {
  eXosip_add_authentication_info(user.c_str(), user.c_str(), password.c_str(), nullptr, nullptr);
  const std::string from = "sip:" + user + "@" + server;
  const std::string proxy = "sip:" + server;
  StackLock hold;
  osip_message_t* reg = nullptr;
  const int rid = eXosip_register_build_initial_register(from.c_str(), proxy.c_str(), nullptr, 1800, &reg);
  if (rid <= 0) return rid;
  return eXosip_register_send_register(rid, reg) == 0 ? rid : -1;
}

int SipTestPhone::register_account(const std::string& user, const std::string& password, const std::string& server,
                                   int timeout_ms) {
  if (send_register(user, password, server) <= 0) return -1;
  eXosip_event_t* outcome = wait_for({EXOSIP_REGISTRATION_SUCCESS, EXOSIP_REGISTRATION_FAILURE}, timeout_ms);
  // -1 means no outcome in time; an outcome that carries no response gives 0.
  const int status = outcome == nullptr ? -1 : response_status(outcome);
  eXosip_event_free(outcome);
  return status;
}

int SipTestPhone::send_invite(const std::string& user, const std::string& callee, const std::string& server) {
  const std::string to = "sip:" + callee + "@" + server;
  const std::string from = "sip:" + user + "@" + server;
  StackLock hold;
  osip_message_t* invite = nullptr;
  if (eXosip_call_build_initial_invite(&invite, to.c_str(), from.c_str(), nullptr, nullptr) != 0) return -1;
  osip_message_set_content_type(invite, "application/sdp");
  const char* sdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                    "m=audio 40000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
  osip_message_set_body(invite, sdp, strlen(sdp));
  return eXosip_call_send_initial_invite(invite);
}

eXosip_event_t* SipTestPhone::wait_for(const std::set<eXosip_event_type_t>& types, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    eXosip_event_t* event = eXosip_event_wait(0, 20);
    if (event == nullptr) continue;
    if (is_challenge(event)) {
      StackLock hold;
      // On success the default action has dealt with the challenge and the event is used up. On
      // failure the event falls through to the type check, so a caller waiting for
      // EXOSIP_REGISTRATION_FAILURE still gets the 401.
      if (eXosip_default_action(event) == 0) {
        eXosip_event_free(event);
        continue;
      }
    }
    if (types.count(event->type) != 0) return event;
    // Events of other types are dropped for good; a later wait_for cannot find them.
    eXosip_event_free(event);
  }
  return nullptr;
}
