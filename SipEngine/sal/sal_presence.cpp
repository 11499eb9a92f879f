// Presence at the signalling layer: our SUBSCRIBE to a friend, our answers and NOTIFYs to those
// who subscribe to us, and PUBLISH of our own status.
#include <string>

#include <eXosip2/eXosip.h>

#include "SipEngine/sal/engine_log.h"
#include "SipEngine/sal/sal.h"
#include "SipEngine/sal/sal_call_sdp.h"
#include "SipEngine/sal/sal_presence_body.h"

namespace {

// Seconds, as in the SIP Expires header: ten minutes for a subscription. The publish lifetime
// below is five minutes, kept as text because the stack's builder takes it that way.
constexpr int kSubscribeExpires = 600;
constexpr const char* kPublishExpires = "300";

// The document's contact is the URI of the message's From.
void attach_presence(osip_message_t* message, PresenceStatus status) {
  char* uri = nullptr;
  if (osip_message_get_from(message) && osip_message_get_from(message)->url)
    osip_uri_to_str(osip_message_get_from(message)->url, &uri);
  // The content type and the document both follow the process-wide format, so the header matches
  // the body it describes.
  sal_set_body(message, sal_presence_content_type(), sal_presence_document(status, uri).c_str());
  osip_free(uri);
}

// Answers the SUBSCRIBE transaction stored in op->tid. The result is -1 only when the answer
// cannot be built; the outcome of sending is not reported.
int answer_subscribe(SalOp* op, int status) {
  osip_message_t* answer = nullptr;
  eXosip_lock();
  if (eXosip_insubscription_build_answer(op->tid, status, &answer) != 0 || !answer) {
    eXosip_unlock();
    return -1;
  }
  // Without a contact of its own the op keeps the one the stack wrote.
  if (op->contact) sal_replace_contact(answer, op->contact);
  eXosip_insubscription_send_answer(op->tid, status, answer);
  eXosip_unlock();
  return 0;
}

// For a subscription opened by a peer, op->to is the address the peer subscribed to, so it stands
// in for our contact when none was set.
const char* notify_contact(const SalOp* op) { return op->contact ? op->contact : op->to; }

}  // namespace

// A null from or to leaves the address set earlier on the op, and the request is built from the
// op's fields rather than the arguments.
int sal_subscribe_presence(SalOp* op, const char* from, const char* to) {
  if (from) sal_op_set_from(op, from);
  if (to) sal_op_set_to(op, to);
  osip_message_t* subscribe = nullptr;
  eXosip_lock();
  if (eXosip_subscribe_build_initial_request(&subscribe, op->to, op->from, op->route, "presence",
                                             kSubscribeExpires) != 0 ||
      !subscribe) {
    eXosip_unlock();
    engine_error("Could not build subscribe request to %s", op->to ? op->to : "");
    return -1;
  }
  if (op->contact) sal_replace_contact(subscribe, op->contact);
  const int sid = eXosip_subscribe_send_initial_request(subscribe);
  eXosip_unlock();
  // Only a positive sid is a subscription. On failure the op keeps its old sid and joins no list.
  if (sid <= 0) return -1;
  op->sid = sid;
  // The event handlers find the op in this list by its sid, so both must be in place before the
  // answer or a NOTIFY is dispatched.
  op->context->out_subscriptions = bctbx_list_append(op->context->out_subscriptions, op);
  return 0;
}

// The dialog id arrives with the answer to our SUBSCRIBE, so an earlier call returns -1. A refresh
// that cannot be built is logged but still gives 0.
int sal_unsubscribe(SalOp* op) {
  if (op->did == -1) {
    engine_error("cannot unsubscribe, no dialog !");
    return -1;
  }
  osip_message_t* refresh = nullptr;
  eXosip_lock();
  if (eXosip_subscribe_build_refresh_request(op->did, &refresh) != 0 || !refresh) {
    eXosip_unlock();
    engine_error("Could not build subscribe refresh request ! op->sid=%i, op->did=%i", op->sid, op->did);
    return 0;
  }
  // An unsubscribe is a refresh whose lifetime is zero. The op stays in out_subscriptions until
  // the end of the subscription is reported by an event.
  osip_message_set_expires(refresh, "0");
  eXosip_subscribe_send_refresh_request(op->did, refresh);
  eXosip_unlock();
  return 0;
}

int sal_subscribe_accept(SalOp* op) {
  if (answer_subscribe(op, 202) == 0) return 0;
  engine_error("Fail to build answer to subscribe.");
  return -1;
}

// 403: a 401 would need a challenge to be a valid answer.
int sal_subscribe_decline(SalOp* op) {
  answer_subscribe(op, 403);
  return 0;
}

// The nid goes back to -1 when the peer's subscription ends, so a status change after that is
// refused here instead of reaching a dead dialog. The last parameter is not used.
int sal_notify_presence(SalOp* op, PresenceStatus status, const char*) {
  if (op->nid == -1) {
    engine_warning("Cannot notify, subscription was closed.");
    return -1;
  }
  osip_message_t* notify = nullptr;
  eXosip_lock();
  if (eXosip_insubscription_build_notify(op->did, EXOSIP_SUBCRSTATE_ACTIVE, 0, &notify) != 0 || !notify) {
    eXosip_unlock();
    engine_error("could not create notify for incoming subscription.");
    return 0;
  }
  if (notify_contact(op)) sal_replace_contact(notify, notify_contact(op));
  attach_presence(notify, status);
  eXosip_insubscription_send_request(op->did, notify);
  eXosip_unlock();
  return 0;
}

// Ends a peer's subscription from our side with a final NOTIFY that shows us as offline. The op's
// ids and its place in in_subscriptions are left alone here; close_in_subscription clears them
// when the release event comes.
int sal_notify_close(SalOp* op) {
  osip_message_t* notify = nullptr;
  eXosip_lock();
  if (eXosip_insubscription_build_notify(op->did, EXOSIP_SUBCRSTATE_TERMINATED, DEACTIVATED, &notify) != 0 ||
      !notify) {
    eXosip_unlock();
    engine_error("sal_notify_close(): could not create notify for incoming subscription did=%i, nid=%i", op->did,
                 op->nid);
    return 0;
  }
  if (notify_contact(op)) osip_message_set_contact(notify, notify_contact(op));
  attach_presence(notify, PresenceOffline);
  eXosip_insubscription_send_request(op->did, notify);
  eXosip_unlock();
  return 0;
}

int sal_publish(SalOp* op, const char* to, const char* from, PresenceStatus status) {
  sal_op_set_from(op, from);
  sal_op_set_to(op, to);
  osip_message_t* publish = nullptr;
  eXosip_lock();
  // Built without body first: the document's contact is the From as the stack wrote it.
  if (eXosip_build_publish(&publish, to, from, nullptr, "presence", kPublishExpires, nullptr, nullptr) != 0 ||
      !publish) {
    eXosip_unlock();
    engine_warning("Failed to build publish request.");
    return -1;
  }
  attach_presence(publish, status);
  sal_op_remember_call_id(op->context, op, publish);
  const int sent = eXosip_publish(publish, from);
  eXosip_unlock();
  if (sent < 0) {
    engine_warning("Failed to send publish request.");
    return -1;
  }
  return 0;
}
