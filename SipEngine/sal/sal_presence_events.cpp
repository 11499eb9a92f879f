// The pump's presence events: answers, NOTIFYs and ends of our subscriptions, and the
// subscriptions others open, refresh and end with us.
#include <cstdlib>
#include <cstring>

#include <eXosip2/eXosip.h>

#include "SipEngine/sal/engine_log.h"
#include "SipEngine/sal/sal.h"
#include "SipEngine/sal/sal_events.h"
#include "SipEngine/sal/sal_presence_body.h"

namespace {

// Returns the first match or null. The matcher is a plain function pointer, so its lambdas cannot
// capture anything; what they compare with has to come in through key, and each casts it back to
// the type its caller passed.
SalOp* find_in_list(bctbx_list_t* list, bool (*matches)(const SalOp*, const void*), const void* key) {
  for (bctbx_list_t* item = list; item; item = item->next)
    if (matches(static_cast<SalOp*>(item->data), key)) return static_cast<SalOp*>(item->data);
  return nullptr;
}

SalOp* out_subscription(SalContext* context, const eXosip_event* event) {
  return find_in_list(
      context->out_subscriptions,
      [](const SalOp* op, const void* key) { return op->sid == static_cast<const eXosip_event*>(key)->sid; }, event);
}

// Clearing both ids makes a later sal_unsubscribe stop at its dialog check. The op itself lives on
// and is still passed to the callback by the callers.
void leave_out_subscriptions(SalContext* context, SalOp* op) {
  context->out_subscriptions = bctbx_list_remove(context->out_subscriptions, op);
  op->sid = -1;
  op->did = -1;
}

// The caller frees the text with osip_free; it is null when the message or its From is missing.
char* from_text(osip_message_t* message) {
  char* text = nullptr;
  if (message && osip_message_get_from(message)) osip_from_to_str(osip_message_get_from(message), &text);
  return text;
}

// A SUBSCRIBE without an Expires header is not an ending one: it gives false and is treated as a
// refresh.
bool expires_zero(osip_message_t* request) {
  osip_header_t* expires = nullptr;
  return osip_message_get_expires(request, 0, &expires) >= 0 && expires && expires->hvalue &&
         std::atoi(expires->hvalue) == 0;
}

// The op leaves the list and loses its ids before the callback runs, so a sal_notify_presence made
// from there is refused. Without a request there is no peer to name, and no callback is made.
void close_in_subscription(SalContext* context, SalOp* op, osip_message_t* request) {
  context->in_subscriptions = bctbx_list_remove(context->in_subscriptions, op);
  op->nid = -1;
  op->did = -1;
  if (!request) return;
  char* from = from_text(request);
  if (context->callbacks.subscription_closed) context->callbacks.subscription_closed(op, from);
  osip_free(from);
}

// Later SUBSCRIBEs of one subscription repeat its Call-ID, which is how a refresh or an ending is
// told from a new one.
SalOp* in_subscription_with_call_id(SalContext* context, osip_call_id_t* call_id) {
  if (!call_id) return nullptr;
  return find_in_list(
      context->in_subscriptions,
      [](const SalOp* op, const void* key) {
        // osip_call_id_match returns 0 for equal ids. The cast only removes const for the
        // library's signature. Ops without a Call-ID are passed over.
        return op->call_id && osip_call_id_match(op->call_id, static_cast<osip_call_id_t*>(const_cast<void*>(key))) == 0;
      },
      call_id);
}

// Accepts the refresh with the event's own transaction. The op is not changed and the application
// is not told, since nothing changes for it.
void answer_refresh(const eXosip_event* event) {
  eXosip_lock();
  osip_message_t* answer = nullptr;
  if (eXosip_insubscription_build_answer(event->tid, 202, &answer) == 0 && answer)
    eXosip_insubscription_send_answer(event->tid, 202, answer);
  eXosip_unlock();
}

// Fills the op completely before the callback, because the receiver may answer or notify straight
// away, and that uses tid, did and nid.
void new_in_subscription(SalContext* context, const eXosip_event* event) {
  SalOp* op = sal_op_create(context);
  op->did = event->did;
  op->tid = event->tid;
  op->nid = event->nid;
  char* from = from_text(event->request);
  char* to = nullptr;
  if (osip_message_get_to(event->request)) osip_to_to_str(osip_message_get_to(event->request), &to);
  sal_op_set_from(op, from);
  sal_op_set_to(op, to);
  osip_free(to);
  // This copy lets in_subscription_with_call_id recognise the next SUBSCRIBE of the same peer
  // dialog after the event is gone.
  osip_call_id_clone(osip_message_get_call_id(event->request), &op->call_id);
  context->in_subscriptions = bctbx_list_append(context->in_subscriptions, op);
  context->callbacks.subscription_requested(op, from);
  // The op has its own copy of the address, so this one only has to last through the callback.
  osip_free(from);
}

}  // namespace

void sal_subscription_process_answered(SalContext* context, eXosip_event* event) {
  SalOp* op = out_subscription(context, event);
  if (!op) {
    engine_error("Subscription answered but no associated op !");
    return;
  }
  // From here on sal_unsubscribe has a dialog to work with.
  op->did = event->did;
}

// Also reached for refused subscriptions, since the pump sends their final failures here. The
// friend is then reported as offline and the subscription as ended.
void sal_subscription_process_closed(SalContext* context, eXosip_event* event) {
  SalOp* op = out_subscription(context, event);
  if (!op) {
    engine_message("No op for sid %i", event->sid);
    engine_error("Subscription closed but no associated op !");
    return;
  }
  // Done before the callback, which may dispose of the op; nothing touches the op afterwards.
  leave_out_subscriptions(context, op);
  context->callbacks.presence_notified(op, true, PresenceOffline, nullptr);
}

// Needs both a known subscription and a body to read. The status is taken from the body first,
// then the op is taken out of its list if the peer ended the subscription, and only then is the
// application told.
void sal_subscription_process_notify(SalContext* context, eXosip_event* event) {
  engine_message("Receiving notify with sid=%i,nid=%i", event->sid, event->nid);
  SalOp* op = out_subscription(context, event);
  if (!op) {
    engine_error("No operation related to this notify !");
    return;
  }
  osip_body_t* body = nullptr;
  if (!event->request || osip_message_get_body(event->request, 0, &body) != 0 || !body || !body->body) {
    engine_error("No body in NOTIFY");
    return;
  }
  const PresenceStatus status = sal_presence_status_of(body->body);
  char* from = from_text(event->request);
  engine_message("We are notified that %s has online status %i", from ? from : "", status);
  osip_free(from);
  const bool terminated = event->ss_status == EXOSIP_SUBCRSTATE_TERMINATED;
  if (terminated) {
    leave_out_subscriptions(context, op);
    engine_message("And outgoing subscription terminated by remote.");
  }
  context->callbacks.presence_notified(op, terminated, status, nullptr);
  // The body belongs to the event, which the pump still holds, so it can be read after the
  // callback even if the op is gone. What is learned shapes the documents we send next.
  sal_presence_learn_format(body->body);
}

// Sorts a SUBSCRIBE into three cases: an unknown Call-ID opens a subscription, a known one with a
// zero lifetime ends it, and a known one otherwise refreshes it.
void sal_in_subscription_process_new(SalContext* context, eXosip_event* event) {
  if (!event->request) return;
  SalOp* known = in_subscription_with_call_id(context, osip_message_get_call_id(event->request));
  if (!known) {
    new_in_subscription(context, event);
  } else if (expires_zero(event->request)) {
    // The stack has answered the un-SUBSCRIBE with its 200 and final NOTIFY.
    engine_warning("This susbscribe is not a new one but terminates an old one.");
    close_in_subscription(context, known, event->request);
  } else {
    engine_warning("Probably a refresh subscribe");
    answer_refresh(event);
  }
}

// Matches by nid among the open subscriptions. One already ended by an un-SUBSCRIBE has left the
// list, so its release is logged and not reported a second time.
void sal_in_subscription_process_released(SalContext* context, eXosip_event* event) {
  SalOp* op = find_in_list(
      context->in_subscriptions,
      [](const SalOp* op, const void* key) { return op->nid == static_cast<const eXosip_event*>(key)->nid; }, event);
  if (!op) {
    engine_error("Incoming subscription closed but no associated op !");
    return;
  }
  close_in_subscription(context, op, event->request);
}
