// New incoming requests, once their server transaction exists: INVITE dialogs and
// subscriptions take theirs; everything outside a dialog waits in the queue for the caller's
// answer (no automatic 405 or 501).
#include "exosip_internal.h"

namespace exosip {
namespace {

bool has_to_tag(const osip_message_t* request) { return header_tag(request->to) != nullptr; }

void answer_on_transaction(osip_transaction_t* tr, int status) {
  osip_message_t* answer = nullptr;
  if (server_answer_build(tr, status, &answer) == OSIP_SUCCESS) transaction_send_answer(tr->transactionid, answer);
}

}  // namespace

void incoming_new_request(osip_transaction_t* tr, osip_message_t* request) {
  if (MSG_IS_INVITE(request)) {
    if (call_on_new_invite(tr, request) != 0) answer_on_transaction(tr, 501);
    return;
  }
  if (MSG_IS_CANCEL(request)) {
    if (call_on_cancel(tr, request) != 0) answer_on_transaction(tr, 481);
    return;
  }
  if (has_to_tag(request)) {
    // RFC 3261 12.2.2: a request for a dialog we do not know.
    if (call_on_request_in_dialog(tr, request) != 0 && subscription_on_new_request(tr, request) != 0) {
      answer_on_transaction(tr, 481);
    }
    return;
  }
  if ((MSG_IS_SUBSCRIBE(request) || MSG_IS_NOTIFY(request)) && subscription_on_new_request(tr, request) == 0) {
    return;
  }
  // The caller answers from what the transaction keeps of the request.
  eXosip_event_t* event = event_taking_request(EXOSIP_MESSAGE_NEW, tr);
  if (!event_queue_push(event)) answer_on_transaction(tr, 503);
}

void incoming_answer_statelessly(osip_message_t* request, int status, const char* host, int port) {
  if (MSG_IS_ACK(request)) return;
  osip_message_t* answer = nullptr;
  if (answer_build(&answer, request, status) != OSIP_SUCCESS) return;
  char* address = nullptr;
  int answer_port = port;
  osip_response_get_destination(answer, &address, &answer_port);
  eXtl_udp.tl_send_message(nullptr, answer, address ? address : const_cast<char*>(host), answer_port,
                       udp_tl_get_socket());
  osip_free(address);
  osip_message_free(answer);
}

}  // namespace exosip
