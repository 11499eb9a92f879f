// The incoming path: a received datagram's text is parsed, checked, its top Via marked with
// the real source, then matched to a transaction or given a new one.
#include <cstring>

#include "exosip_internal.h"

namespace exosip {
namespace {

// A "tag" with no value: libosip2's dialog matching compares it unchecked.
bool has_empty_tag(osip_from_t* header) {
  const osip_generic_param_t* tag = header_tag(header);
  return tag != nullptr && (tag->gvalue == nullptr || tag->gvalue[0] == '\0');
}

// RFC 3261 8.1.1: a message without these cannot be matched or answered.
bool has_required_headers(osip_message_t* sip) {
  osip_via_t* via = nullptr;
  if (osip_message_get_via(sip, 0, &via) < 0 || via == nullptr || via->host == nullptr) return false;
  if (sip->from == nullptr || sip->to == nullptr || sip->call_id == nullptr) return false;
  if (has_empty_tag(sip->from) || has_empty_tag(sip->to)) return false;
  if (sip->cseq == nullptr || sip->cseq->method == nullptr || sip->cseq->number == nullptr) return false;
  if (MSG_IS_REQUEST(sip)) {
    if (sip->sip_method == nullptr || sip->req_uri == nullptr) return false;
    if (strcmp(sip->sip_method, sip->cseq->method) != 0) return false;
  } else if (sip->status_code < 100 || sip->status_code > 699) {
    return false;
  }
  return true;
}

void set_via_param(osip_via_t* via, const char* name, const char* value) {
  osip_generic_param_t* param = nullptr;
  osip_via_param_get_byname(via, const_cast<char*>(name), &param);
  if (param != nullptr) {
    osip_free(param->gvalue);
    param->gvalue = osip_strdup(value);
  } else {
    osip_via_param_add(via, osip_strdup(name), osip_strdup(value));
  }
}

void handle_response(osip_event_t* evt) {
  osip_message_t* answer = evt->sip;
  if (transaction_match_incoming(evt)) {
    // Only an answer to a request of ours may teach us our public address. The transaction owns
    // evt now; its message lives until the next pass.
    udp_tl_learn_port_from_via(answer);
    return;
  }
  // No transaction: a 2xx retransmission for an INVITE dialog, or a stray answer.
  if (call_on_stray_answer(answer) != 0) {
    EXOSIP_TRACE(OSIP_INFO1, "eXosip: answer for no transaction dropped\n");
  }
  osip_event_free(evt);
}

bool overloaded() {
  return transactions_count() >= kMaxTransactions || event_queue_size() >= kMaxQueuedEvents;
}

void handle_request(osip_event_t* evt, int socket, const char* host, int port) {
  osip_message_t* request = evt->sip;
  incoming_fix_via(request, host, port);
  if (transaction_match_incoming(evt)) return;  // retransmission
  if (MSG_IS_ACK(request)) {
    // An ACK to a 2xx belongs to its dialog, not to a transaction.
    call_on_ack(request, host, port);
    osip_event_free(evt);
    return;
  }
  if (overloaded()) {
    EXOSIP_TRACE(OSIP_WARNING, "eXosip: too busy, %s refused\n", request->sip_method);
    incoming_answer_statelessly(request, 503, host, port);
    osip_event_free(evt);
    return;
  }
  // The state machine consumes the event in the next pass and reports the request to us.
  if (transaction_create_server(evt, socket) == nullptr) {
    EXOSIP_TRACE(OSIP_WARNING, "eXosip: no transaction for %s, dropped\n", request->sip_method);
    osip_event_free(evt);
  }
}

}  // namespace

// RFC 3261 18.2.1 and RFC 3581: "received" when the sent-by differs from the source (always
// with rport), and an rport without value gets the source port. A forged received is replaced.
void incoming_fix_via(osip_message_t* request, const char* host, int port) {
  osip_via_t* via = nullptr;
  if (osip_message_get_via(request, 0, &via) < 0 || via == nullptr || host == nullptr) return;
  osip_generic_param_t* rport = nullptr;
  osip_via_param_get_byname(via, const_cast<char*>("rport"), &rport);
  const bool differs = via->host == nullptr || strcmp(via->host, host) != 0;
  if (differs || rport != nullptr) set_via_param(via, "received", host);
  if (rport != nullptr) set_via_param(via, "rport", std::to_string(port).c_str());
  osip_message_force_update(request);
}

}  // namespace exosip

using namespace exosip;

extern "C" int _eXosip_handle_incoming_message(char* buf, size_t length, int socket, char* host,
                                               int port) {
  if (buf == nullptr || length == 0 || length > kMaxDatagram) return OSIP_BADPARAMETER;
  Stack& s = stack();
  std::lock_guard<std::recursive_mutex> guard(s.mutex);
  if (!s.initialised) return OSIP_WRONG_STATE;
  osip_event_t* evt = osip_parse(buf, length);
  if (evt == nullptr || evt->sip == nullptr) {
    EXOSIP_TRACE(OSIP_WARNING, "eXosip: unparsable message from %s:%i dropped\n", host, port);
    if (evt != nullptr) osip_event_free(evt);
    return OSIP_SYNTAXERROR;
  }
  if (!has_required_headers(evt->sip)) {
    EXOSIP_TRACE(OSIP_WARNING, "eXosip: message from %s:%i lacks required headers, dropped\n", host,
                 port);
    osip_event_free(evt);
    return OSIP_SYNTAXERROR;
  }
  hooks_call_incoming_message(evt->sip);
  if (MSG_IS_REQUEST(evt->sip)) {
    handle_request(evt, socket, host, port);
  } else {
    handle_response(evt);
  }
  return OSIP_SUCCESS;
}
