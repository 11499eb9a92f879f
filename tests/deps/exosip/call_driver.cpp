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
  const std::string to = "<sip:callee@127.0.0.1:" + std::to_string(port) + ">";
  return locked([&] {
    osip_message_t* invite = nullptr;
    int err = eXosip_call_build_initial_invite(&invite, to.c_str(), "<sip:caller@127.0.0.1>", nullptr, "call");
    if (err != 0) return err;
    osip_message_set_header(invite, "Session-expires", "200");
    osip_message_set_supported(invite, "timer");
    attach_sdp(invite);
    return eXosip_call_send_initial_invite(invite);
  });
}

int answer(int tid, int status) {
  return locked([&] {
    osip_message_t* message = nullptr;
    int err = eXosip_call_build_answer(tid, status, &message);
    if (err != 0) return err;
    if (status >= 200 && status < 300) attach_sdp(message);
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
    int err = strcmp(method, "REFER") == 0
                  ? eXosip_call_build_refer(did, "<sip:carol@127.0.0.1>", &request)
                  : eXosip_call_build_request(did, method, &request);
    if (err != 0) return err;
    if (strcmp(method, "INVITE") == 0) attach_sdp(request);
    return eXosip_call_send_request(did, request);
  });
}

std::vector<eXosip_event_type_t> events_until(eXosip_event_type_t last, int timeout_ms, Event* found) {
  std::vector<eXosip_event_type_t> seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    Event event = next_event(50);
    if (!event) continue;
    seen.push_back(event->type);
    if (event->type != last) continue;
    if (found != nullptr) *found = std::move(event);
    break;
  }
  return seen;
}

}  // namespace exosip_test
