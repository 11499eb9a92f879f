// OPTIONS pings of an op, and the answers to out-of-dialog OPTIONS and MESSAGE requests.
#include <cstring>

#include <eXosip2/eXosip.h>

#include "SipEngine/sal/engine_log.h"
#include "SipEngine/sal/sal.h"
#include "SipEngine/sal/sal_events.h"
#include "SipEngine/sal/sal_probe.h"

namespace {

constexpr int STATUS_ACCEPTED = 202;
constexpr int STATUS_FIRST_FAILURE = 400;

// 202 has to be tested first because it is also below 400. So 202 gives MessageAccepted, 200 gives
// MessageDelivered and 404 gives MessageFailed.
MessageState message_state_for(int status) {
  if (status == STATUS_ACCEPTED) return MessageAccepted;
  return status < STATUS_FIRST_FAILURE ? MessageDelivered : MessageFailed;
}

// Needs a response in the event, which other_request_reply has checked. When the op is itself a
// delivery report, its answer is only logged, so no message state is raised for it.
void message_answered(SalContext* context, SalOp* op, eXosip_event* event) {
  const int status = osip_message_get_status_code(event->response);
  char* to = nullptr;
  if (event->request && event->request->to) osip_to_to_str(event->request->to, &to);
  if (!op->delivery_report && context->callbacks.message_state)
    context->callbacks.message_state(context, to, op->message_id, message_state_for(status));
  engine_message("From %s message response %d ,id %s, rpt %s", to ? to : "", status, op->message_id,
                 op->delivery_report ? "TRUE" : "FALSE");
  // The text is freed right after the callback, so a receiver that wants to keep it has to copy
  // it.
  osip_free(to);
}

bool is_method(osip_message_t* request, const char* method) {
  return request && request->sip_method && std::strcmp(request->sip_method, method) == 0;
}

}  // namespace

// Keeps a clone of the Call-ID, because the request itself goes to the stack when it is sent. The
// op holds one id at a time: a newer request replaces the id of the earlier one.
void sal_op_remember_call_id(SalContext* context, SalOp* op, osip_message_t* request) {
  if (!request || !request->call_id) {
    engine_error("There is no call id in the request !");
    return;
  }
  if (op->call_id) osip_call_id_free(op->call_id);
  op->call_id = nullptr;
  osip_call_id_clone(request->call_id, &op->call_id);
  // An op that sends several requests must be listed once only, since leave_every_list takes out a
  // single entry and a second one would outlive the op.
  if (!bctbx_list_find(context->other_requests, op))
    context->other_requests = bctbx_list_append(context->other_requests, op);
}

int sal_ping(SalOp* op, const char* from, const char* to) {
  sal_op_set_from(op, from);
  sal_op_set_to(op, to);
  osip_message_t* options = nullptr;
  eXosip_lock();
  if (eXosip_options_build_request(&options, to, from, op->route) != 0 || !options) {
    eXosip_unlock();
    return -1;
  }
  // These session timer headers go on the ping only when the context asks for them.
  if (op->context->timer_headers) {
    osip_message_set_header(options, "Session-expires", "200");
    osip_message_set_supported(options, "timer");
  }
  // Done before sending, while the request is still ours to read.
  sal_op_remember_call_id(op->context, op, options);
  const int result = eXosip_options_send_request(options);
  eXosip_unlock();
  return result;
}

// Ops are looked up first. Without one, an answered OPTIONS may still be a probe of the core,
// which sal_probe_answered recognises by its Call-ID; whatever it does not claim is logged as
// unknown.
void other_request_reply(SalContext* context, eXosip_event* event) {
  SalOp* op = sal_op_find_for_event(context, event);
  if (!op) {
    if (is_method(event->request, "OPTIONS") && sal_probe_answered(context, event->request, event->response) == 0)
      return;
    engine_warning("other_request_reply(): Receiving response to unknown request.");
    return;
  }
  // A time-out carries no response and raises no callback here; the code below reads the response
  // without further checks.
  if (!event->response) return;
  sal_op_update_contact(op, event->response);
  if (is_method(event->request, "OPTIONS")) {
    if (context->callbacks.ping_answered) context->callbacks.ping_answered(op);
  } else if (is_method(event->request, "MESSAGE")) {
    message_answered(context, op, event);
  }
}
