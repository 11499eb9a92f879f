// The event pump: drains the stack's queue once per core iteration and dispatches each event.
#include <cstdlib>

#include <eXosip2/eXosip.h>

#include "SipEngine/sal/engine_log.h"
#include "SipEngine/sal/sal.h"
#include "SipEngine/sal/sal_events.h"
#include "SipEngine/sal/sal_pump.h"

namespace {

// Gives 0 when the event has no response, as on a time-out, so such an event is neither a
// challenge nor any other status tested below.
int answer_status(const eXosip_event* event) {
  return event->response ? event->response->status_code : 0;
}

bool is_challenge(const eXosip_event* event) {
  int status = answer_status(event);
  return status == 401 || status == 407;
}

// A REGISTER with a non-zero Expires header registers; one with 0 removes the binding.
bool request_registers(osip_message_t* request) {
  osip_header_t* expires = nullptr;
  // A missing or empty header counts as not registering. With the value 600 the result is true,
  // with 0 it is false.
  if (!request || osip_message_get_expires(request, 0, &expires) < 0 || !expires || !expires->hvalue)
    return false;
  return std::atoi(expires->hvalue) != 0;
}

void process_registration_success(SalContext* context, eXosip_event* event) {
  // Comes before the lookup, so the credentials are checked off even when no op is found for the
  // answer.
  sal_check_auth_works(context, event);
  SalOp* op = sal_op_find_for_event(context, event);
  if (!op) {
    engine_error("Receiving register response for unknown operation");
    return;
  }
  bool registered = request_registers(event->request);
  // The contact is looked at only for a real registration, not for the removal of a binding. A
  // result of 1 holds back registration_ok for this answer.
  if (registered && fix_message_contact(op, event->request, event->response) == 1) return;
  context->callbacks.registration_ok(op, registered);
}

// Handles a cancelled call and a closed one alike. The op leaves the list of calls and loses its
// cid before the callback, and is not used after it, so the receiver may dispose of it.
void process_call_closed(SalContext* context, eXosip_event* event) {
  engine_message("CALL_CLOSED or CANCELLED\n");
  SalOp* op = sal_op_find_for_event(context, event);
  if (!op) {
    engine_warning("Call terminated for already closed call ?");
    return;
  }
  context->calls = bctbx_list_remove(context->calls, op);
  op->cid = -1;
  char* from = nullptr;
  if (event->request && osip_message_get_from(event->request))
    osip_from_to_str(osip_message_get_from(event->request), &from);
  // The event's From is preferred; the op's stored address serves when the event has no request.
  // Either text is only lent to the callback.
  context->callbacks.call_terminated(op, from ? from : op->from);
  osip_free(from);
}

// The stack has dropped the call, so its cid is no longer valid. An op that did get a dialog
// raises no callback here; one that did not is reported as failed with 487, the SIP status for a
// terminated request.
void process_call_released(SalContext* context, eXosip_event* event) {
  engine_message("CALL_RELEASED\n");
  SalOp* op = sal_op_find_for_event(context, event);
  if (!op) {
    engine_warning("No op associated to this call_released()");
    return;
  }
  op->cid = -1;
  // Never got a dialog: the call ended before any answer.
  if (op->did == -1) context->callbacks.call_failed(op, SalErrorNoResponse, SalReasonUnknown, nullptr, 487);
}

// Three ways out for a refused request outside a call: 412 is left to the stack's automatic
// action, 401 and 407 go to authentication, and the rest, such as 404, is reported through
// other_request_reply.
void process_message_request_failure(SalContext* context, eXosip_event* event) {
  if (answer_status(event) == 412) {
    eXosip_lock();
    eXosip_automatic_action();
    eXosip_unlock();
  } else if (is_challenge(event)) {
    sal_process_authentication(context, event);
  } else {
    other_request_reply(context, event);
  }
}

// eXosip expects its lock to be held around this call, and the pump does not hold it while
// dispatching.
void process_default_action(eXosip_event* event) {
  eXosip_lock();
  eXosip_default_action(event);
  eXosip_unlock();
}

void dispatch_call(SalContext* context, eXosip_event* event) {
  switch (event->type) {
    case EXOSIP_CALL_INVITE:
      engine_message("CALL_NEW\n");
      sal_call_process_new(context, event);
      break;
    case EXOSIP_CALL_REINVITE:
      sal_call_process_reinvite(context, event);
      break;
    case EXOSIP_CALL_NOANSWER:
    case EXOSIP_CALL_TIMEOUT:
      engine_message("CALL_TIMEOUT or NOANSWER\n");
      sal_call_process_failure(context, event);
      break;
    case EXOSIP_CALL_PROCEEDING:
      engine_message("CALL_PROCEEDING");
      sal_call_process_proceeding(context, event);
      break;
    case EXOSIP_CALL_RINGING:
      engine_message("CALL_RINGING");
      sal_call_process_ringing(context, event);
      break;
    case EXOSIP_CALL_ANSWERED:
      engine_message("CALL_ANSWERED\n");
      sal_call_process_accepted(context, event);
      // The answer shows that the credentials sent with the INVITE were taken, if it was
      // challenged, so this runs here as it does for a successful registration.
      sal_check_auth_works(context, event);
      break;
    case EXOSIP_CALL_REDIRECTED:
      engine_message("CALL_REDIRECTED");
      // The redirect is left to the stack's default action; no handler of ours sees it.
      process_default_action(event);
      break;
    case EXOSIP_CALL_REQUESTFAILURE:
    case EXOSIP_CALL_SERVERFAILURE:
    case EXOSIP_CALL_GLOBALFAILURE:
      engine_message("CALL_REQUESTFAILURE or GLOBALFAILURE or SERVERFAILURE\n");
      sal_call_process_failure(context, event);
      break;
    case EXOSIP_CALL_ACK:
      engine_message("CALL_ACK");
      sal_call_process_ack(context, event);
      break;
    case EXOSIP_CALL_CANCELLED:
    case EXOSIP_CALL_CLOSED:
      process_call_closed(context, event);
      break;
    case EXOSIP_CALL_MESSAGE_NEW:
      engine_message("EXOSIP_CALL_MESSAGE_NEW");
      sal_process_in_dialog_request(context, event);
      break;
    case EXOSIP_CALL_MESSAGE_ANSWERED:
    case EXOSIP_CALL_MESSAGE_REDIRECTED:
    case EXOSIP_CALL_MESSAGE_SERVERFAILURE:
    case EXOSIP_CALL_MESSAGE_GLOBALFAILURE:
      sal_call_process_request_answer(context, event);
      break;
    case EXOSIP_CALL_MESSAGE_REQUESTFAILURE:
      // Authentication is tried only for a challenge without a dialog. The answer handler below
      // runs in either case, so it also sees challenged requests.
      if (event->did < 0 && is_challenge(event)) sal_process_authentication(context, event);
      sal_call_process_request_answer(context, event);
      break;
    case EXOSIP_CALL_RELEASED:
      process_call_released(context, event);
      break;
    default:
      // An event without a case is only logged; the pump still frees it.
      engine_message("Unhandled exosip event ! %i", event->type);
  }
}

// Messages and subscriptions share this switch because their event types follow the call events in
// the stack's numbering. Failures of our own subscriptions end in the closed handler, except for a
// challenge.
void dispatch_message_and_subscription(SalContext* context, eXosip_event* event) {
  switch (event->type) {
    case EXOSIP_MESSAGE_NEW:
      engine_message("in other_request");
      sal_process_out_of_dialog_request(context, event);
      break;
    case EXOSIP_MESSAGE_PROCEEDING:
    case EXOSIP_MESSAGE_ANSWERED:
    case EXOSIP_MESSAGE_REDIRECTED:
    case EXOSIP_MESSAGE_SERVERFAILURE:
    case EXOSIP_MESSAGE_GLOBALFAILURE:
      other_request_reply(context, event);
      break;
    case EXOSIP_MESSAGE_REQUESTFAILURE:
      process_message_request_failure(context, event);
      break;
    // Logged only: no state of an op depends on it.
    case EXOSIP_SUBSCRIPTION_UPDATE:
      engine_message("CALL_SUBSCRIPTION_UPDATE");
      break;
    case EXOSIP_SUBSCRIPTION_ANSWERED:
      engine_message("EXOSIP_SUBSCRIPTION_ANSWERED, ev->sid=%i, ev->did=%i\n", event->sid, event->did);
      sal_subscription_process_answered(context, event);
      break;
    case EXOSIP_SUBSCRIPTION_CLOSED:
      engine_message("EXOSIP_SUBSCRIPTION_CLOSED\n");
      sal_subscription_process_closed(context, event);
      break;
    case EXOSIP_SUBSCRIPTION_SERVERFAILURE:
    case EXOSIP_SUBSCRIPTION_GLOBALFAILURE:
      sal_subscription_process_closed(context, event);
      break;
    case EXOSIP_SUBSCRIPTION_REQUESTFAILURE:
      // A 407, for example, goes to authentication and the subscription stays open; a 404 closes
      // it and shows the friend as offline.
      if (is_challenge(event))
        sal_process_authentication(context, event);
      else
        sal_subscription_process_closed(context, event);
      break;
    case EXOSIP_SUBSCRIPTION_NOTIFY:
      engine_message("CALL_SUBSCRIPTION_NOTIFY");
      sal_subscription_process_notify(context, event);
      break;
    case EXOSIP_IN_SUBSCRIPTION_NEW:
      engine_message("CALL_IN_SUBSCRIPTION_NEW ");
      sal_in_subscription_process_new(context, event);
      break;
    case EXOSIP_IN_SUBSCRIPTION_RELEASED:
      engine_message("CALL_SUBSCRIPTION_NEW ");
      sal_in_subscription_process_released(context, event);
      break;
    default:
      engine_message("Unhandled exosip event ! %i", event->type);
  }
}

// Relies on the order of eXosip's event enumeration, where the call events come before
// EXOSIP_MESSAGE_NEW and the message and subscription events from there on. The two registration
// results are numbered lower still, so they must be picked out before the range test.
void dispatch(SalContext* context, eXosip_event* event) {
  if (event->type == EXOSIP_REGISTRATION_SUCCESS) {
    process_registration_success(context, event);
  } else if (event->type == EXOSIP_REGISTRATION_FAILURE) {
    engine_message("REGISTRATION_FAILURE\n");
    sal_registration_process_failure(context, event);
  } else if (event->type < EXOSIP_MESSAGE_NEW) {
    dispatch_call(context, event);
  } else {
    dispatch_message_and_subscription(context, event);
  }
}

}  // namespace

// Runs on the core's iteration and always returns 0. The stack's lock is not held around dispatch:
// the handlers take it themselves around their eXosip calls.
int sal_context_process_events(SalContext* context) {
  // With a zero timeout the call returns null at once when the queue is empty, so the loop drains
  // what is there without blocking the core. Events queued while a handler runs are picked up in
  // the same pass.
  while (eXosip_event* event = eXosip_event_wait(0, 0)) {
    engine_message("process sip event get a message %d\n", event->type);
    context->dispatching = event;
    dispatch(context, event);
    // Cleared before the event may be freed, so the context is not left pointing at a dead event.
    context->dispatching = nullptr;
    // A challenged event stays with its op until credentials come or the op goes.
    if (!sal_event_is_parked(context, event)) eXosip_event_free(event);
  }
  // Lets the stack renew registrations and subscriptions that are about to expire. It runs on
  // every pass, even without events, so renewals depend on this function being called regularly.
  eXosip_lock();
  eXosip_automatic_refresh();
  eXosip_unlock();
  return 0;
}
