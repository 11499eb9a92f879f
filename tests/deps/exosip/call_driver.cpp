/*
 * Builds SIP messages through eXosip, adds a fixed SDP body where a call needs one, and sends
 * them, with each build and its send inside one locked() call. A failed build sends nothing. The
 * rest reads the stack's events: registration goes through them until its outcome is known, and
 * events_until records types until the wanted one comes. Events these two loops read and don't
 * hand back are gone, so a test can't wait for them later.
 */
#include "call_driver.h"

#include <chrono>
#include <cstring>

namespace exosip_test {

void attach_sdp(osip_message_t* message) {
  static const char kOffer[] =
      "v=0\r\no=- 7 7 IN IP4 127.0.0.1\r\ns=call\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
      "m=audio 40000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
  osip_message_set_body(message, kOffer, strlen(kOffer));
  osip_message_set_content_type(message, "application/sdp");
}

int place_call(int port) {
  return place_call_to("<sip:callee@127.0.0.1:" + std::to_string(port) + ">", "<sip:caller@127.0.0.1>");
}

int place_call_to(const std::string& to, const std::string& from) {
  return locked([&] {
    osip_message_t* invite = nullptr;
    int err = eXosip_call_build_initial_invite(&invite, to.c_str(), from.c_str(), nullptr, "call");
    if (err != 0) return err;
    osip_message_set_header(invite, "Session-expires", "200");
    osip_message_set_supported(invite, "timer");
    attach_sdp(invite);
    return eXosip_call_send_initial_invite(invite);
  });
}

int answer(int tid, int status, bool sdp) {
  return locked([&] {
    osip_message_t* message = nullptr;
    int err = eXosip_call_build_answer(tid, status, &message);
    if (err != 0) return err;
    if (sdp) attach_sdp(message);
    return eXosip_call_send_answer(tid, status, message);
  });
}

int send_ack(int did) {
  return locked([&] {
    osip_message_t* ack = nullptr;
    int err = eXosip_call_build_ack(did, &ack);
    return err != 0 ? err : eXosip_call_send_ack(did, ack);
  });
}

int send_in_dialog(int did, const char* method) {
  return locked([&] {
    osip_message_t* request = nullptr;
    // REFER has its own builder because it carries a target, here a fixed one; other methods are
    // built from the name alone.
    int err = strcmp(method, "REFER") == 0
                  ? eXosip_call_build_refer(did, "<sip:carol@127.0.0.1>", &request)
                  : eXosip_call_build_request(did, method, &request);
    if (err != 0) return err;
    if (strcmp(method, "INVITE") == 0) attach_sdp(request);
    return eXosip_call_send_request(did, request);
  });
}

bool register_account(const std::string& registrar, const std::string& user, const std::string& password) {
  // Added before the REGISTER goes out, so the default action has credentials when the 401 comes.
  eXosip_add_authentication_info(user.c_str(), user.c_str(), password.c_str(), nullptr, nullptr);
  const std::string aor = "sip:" + user + "@127.0.0.1";
  const std::string proxy = "sip:" + registrar;
  const int rid = locked([&] {
    osip_message_t* reg = nullptr;
    const int id = eXosip_register_build_initial_register(aor.c_str(), proxy.c_str(), nullptr, 300, &reg);
    // A REGISTER that was built but not sent also gives -1, which skips the loop below and returns
    // false.
    return (id > 0 && eXosip_register_send_register(id, reg) == 0) ? id : -1;
  });
  // At most three waits: normally the 401, then the success after the default action, with one to
  // spare. An empty wait or an event of another rid uses one up too, so a silent registrar costs
  // up to 15 s.
  for (int attempt = 0; rid > 0 && attempt < 3; ++attempt) {
    Event event = next_event(5000);
    if (!event || event->rid != rid) continue;
    if (event->type == EXOSIP_REGISTRATION_SUCCESS) return true;
    if (event->type != EXOSIP_REGISTRATION_FAILURE || status_of(event) != 401) return false;
    locked([&] { return eXosip_default_action(event.get()); });
  }
  return false;
}

std::vector<eXosip_event_type_t> events_until(eXosip_event_type_t last, int timeout_ms, Event* found) {
  std::vector<eXosip_event_type_t> seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    // Short waits let the deadline be checked about every 50 ms.
    Event event = next_event(50);
    if (!event) continue;
    seen.push_back(event->type);
    if (event->type != last) continue;
    // The type is already in seen, so on success the list ends with last.
    if (found != nullptr) *found = std::move(event);
    break;
  }
  return seen;
}

}  // namespace exosip_test
