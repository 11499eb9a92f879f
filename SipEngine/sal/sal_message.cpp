// Text messages at the signalling layer: plain and Message/CPIM MESSAGE requests in or out of a
// dialog, and the MESSAGE requests we receive.
#include <cstring>

#include <eXosip2/eXosip.h>

#include "SipEngine/sal/engine_log.h"
#include "SipEngine/sal/sal.h"
#include "SipEngine/sal/sal_call_sdp.h"
#include "SipEngine/sal/sal_events.h"
#include "SipEngine/sal/sal_message_cpim.h"

namespace {

// Sends MESSAGE requests and passes received ones to the message_received callback. The public
// senders meet in send_message, which uses the op's dialog when it has a cid and otherwise builds
// a request from the op's addresses. The CPIM variants first wrap the text or report in a fragment
// that becomes the body. Building and sending happen under one stack lock, released on each path
// out.
int send_out_of_dialog(SalOp* op, const char* type, const char* body) {
  osip_message_t* message = nullptr;
  eXosip_lock();
  if (eXosip_message_build_request(&message, "MESSAGE", op->to, op->from, op->route) != 0 || !message) {
    eXosip_unlock();
    engine_error("Could not build MESSAGE request !");
    return -1;
  }
  sal_set_body(message, type, body);
  // Has to come before the send, which gives the message to the stack.
  sal_op_remember_call_id(op->context, op, message);
  const int sent = eXosip_message_send_request(message);
  eXosip_unlock();
  return sent > 0 ? 0 : -1;
}

int send_in_dialog(SalOp* op, const char* type, const char* body) {
  osip_message_t* message = nullptr;
  eXosip_lock();
  if (eXosip_call_build_request(op->did, "MESSAGE", &message) != 0 || !message) {
    eXosip_unlock();
    engine_warning("could not get a build info to send MESSAGE, maybe no previous call established ?");
    return -1;
  }
  sal_set_body(message, type, body);
  const int sent = eXosip_call_send_request(op->did, message);
  eXosip_unlock();
  // eXosip_call_send_request reports success with 0, whereas the out-of-dialog send returns a
  // positive id, so the two tests differ.
  return sent >= 0 ? 0 : -1;
}

int send_message(SalOp* op, const char* from, const char* to, const char* type, const char* body) {
  // In a dialog, from and to are ignored here because the dialog supplies the addresses; outside
  // one, null keeps the op's own.
  if (op->cid != -1) return send_in_dialog(op, type, body);
  if (from) sal_op_set_from(op, from);
  if (to) sal_op_set_to(op, to);
  return send_out_of_dialog(op, type, body);
}

constexpr const char* kCpimType = "Message/CPIM";

int send_cpim(SalOp* op, const char* from, const char* to, char* fragment) {
  // Owns the fragment from here on and frees it whether or not the send worked. -2 means there was
  // no fragment, -1 that the send failed.
  if (!fragment) return -2;
  const int result = send_message(op, from, to, kCpimType, fragment);
  osip_free(fragment);
  return result;
}

}  // namespace

int sal_text_send(SalOp* op, const char* from, const char* to, const char* text) {
  return send_message(op, from, to, "text/plain", text ? text : "");
}

int sal_text_send_cpim(SalOp* op, const char* from, const char* to, const char* text, char* id_out) {
  if (!cpim_new_message_id(id_out)) return -2;
  return send_cpim(op, from, to, cpim_wrap_text(from, to, id_out, text));
}

int sal_text_send_report(SalOp* op, const char* from, const char* to, const char* id) {
  return send_cpim(op, from, to, cpim_delivery_report(from, to, id ? id : ""));
}

void sal_process_text(SalContext* context, eXosip_event* event) {
  osip_body_t* body = nullptr;
  if (!event->request || osip_message_get_body(event->request, 0, &body) != 0 || !body || !body->body) {
    engine_error("Could not get text message from SIP body");
    return;
  }
  char* from = nullptr;
  if (osip_message_get_from(event->request)) osip_from_to_str(osip_message_get_from(event->request), &from);
  // from is null when the request has no From. Both texts are good just for the callback: from is
  // freed right after, and the body belongs to the event.
  context->callbacks.message_received(context, from, body->body);
  osip_free(from);
}
