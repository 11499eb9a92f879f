// The peer's subscriptions to us: the SUBSCRIBE (new or a refresh) for the caller to answer,
// our NOTIFYs and their answers, expiry, and the un-SUBSCRIBE answered by the stack.
#include <algorithm>
#include <cstring>

#include "subscription.h"

namespace exosip {
namespace {

// RFC 3265 3.1.1: the package's default when a SUBSCRIBE has no Expires.
constexpr int kDefaultExpires = 3600;

// Ordered by class of answer, 1xx first and 6xx last. notification_on_answer passes the table to
// event_for_status with the status code, so the order of the entries must stay.
const eXosip_event_type_t kNotifyEvents[6] = {
    EXOSIP_NOTIFICATION_PROCEEDING,     EXOSIP_NOTIFICATION_ANSWERED,      EXOSIP_NOTIFICATION_REDIRECTED,
    EXOSIP_NOTIFICATION_REQUESTFAILURE, EXOSIP_NOTIFICATION_SERVERFAILURE, EXOSIP_NOTIFICATION_GLOBALFAILURE};

// Starts at 1 because find_by takes an id of 0 as "not asked for".
int next_nid = 1;

// Callers pass the one key they have and 0 for the other two. The pointer belongs to the list and
// ends with its entry, so it must not be kept across an erase.
InSubscription* find_by(int nid, int did, int tid) {
  for (auto& in : insubscriptions_list()) {
    if ((nid > 0 && in->nid == nid) || (did > 0 && in->dialog.did == did)) return in.get();
    // tids holds the SUBSCRIBEs received as well as the NOTIFYs sent, so either kind of
    // transaction leads back here.
    if (tid > 0 && std::find(in->tids.begin(), in->tids.end(), tid) != in->tids.end()) return in.get();
  }
  return nullptr;
}

// tr and answer are null where no transaction stands behind the event, as in released.
void push(eXosip_event_type_t type, InSubscription& in, osip_transaction_t* tr, osip_message_t* answer) {
  eXosip_event_t* event = event_for_answer(type, tr, answer);
  if (event == nullptr) return;
  event->nid = in.nid;
  event->did = in.dialog.did;
  // Without a request from the transaction, the event gets its own clone of the latest SUBSCRIBE,
  // so event and subscription each free their own message.
  if (event->request == nullptr && in.request != nullptr) osip_message_clone(in.request, &event->request);
  event_queue_push(event);
}

// Reports the end at most once. A subscription whose final NOTIFY already set terminated gives no
// second event when that NOTIFY is answered 481.
void released(InSubscription& in) {
  if (in.terminated) return;
  in.terminated = true;
  push(EXOSIP_IN_SUBSCRIPTION_RELEASED, in, nullptr, nullptr);
}

// The index is the reason number: 3 gives "timeout", while -1 or 6 falls back to "noresource".
const char* reason_text(int reason) {
  static const char* const kReasons[] = {"deactivated", "probation", "rejected", "timeout", "giveup", "noresource"};
  return (reason >= 0 && reason < 6) ? kReasons[reason] : "noresource";
}

// Until a 2xx sets the deadline, the full duration is given; after that, the whole seconds left,
// never below 0. With 59999 ms left the value ends in ";expires=59". An unknown status gives an
// empty string, which notify_build turns into OSIP_BADPARAMETER.
std::string state_value(const InSubscription& in, int status, int reason) {
  const int64_t left_ms = in.expires_at_ms > 0 ? in.expires_at_ms - now_ms() : int64_t(in.expires) * 1000;
  const std::string expires = ";expires=" + std::to_string(std::max<int64_t>(0, left_ms / 1000));
  switch (status) {
    case EXOSIP_SUBCRSTATE_PENDING: return "pending" + expires;
    case EXOSIP_SUBCRSTATE_ACTIVE: return "active" + expires;
    case EXOSIP_SUBCRSTATE_TERMINATED: return std::string("terminated;reason=") + reason_text(reason);
    default: return {};
  }
}

// The state comes first so that a bad status fails before any request is built. Event is copied
// from the latest SUBSCRIBE, because the NOTIFY must name the same package.
int notify_build(InSubscription& in, int status, int reason, osip_message_t** out) {
  const std::string state = state_value(in, status, reason);
  if (state.empty()) return OSIP_BADPARAMETER;
  int err = dialog_build_request(in.dialog, "NOTIFY", out);
  if (err != OSIP_SUCCESS) return err;
  const std::string event = header_value(in.request, "Event");
  if (!event.empty()) osip_message_set_header(*out, "Event", event.c_str());
  osip_message_set_header(*out, "Subscription-State", state.c_str());
  return OSIP_SUCCESS;
}

// The state is read from the message itself, so a NOTIFY built or edited by the caller ends the
// subscription just as one from send_final_notify does. The stored tid keeps the entry listed
// until that transaction is gone.
int notify_send(InSubscription& in, osip_message_t* notify) {
  if (header_value(notify, "Subscription-State").rfind("terminated", 0) == 0) in.terminated = true;
  const int tid = transaction_start_client(notify, Owner::notification, in.nid);
  if (tid > 0) in.tids.push_back(tid);
  return tid;
}

// Sends nothing while the dialog is unconfirmed, since the subscription was never accepted. When
// it does send, notify_send sets in.terminated as a side effect, which callers have to reckon
// with.
void send_final_notify(InSubscription& in, int reason) {
  osip_message_t* notify = nullptr;
  if (in.dialog.confirmed() && notify_build(in, EXOSIP_SUBCRSTATE_TERMINATED, reason, &notify) == OSIP_SUCCESS) {
    notify_send(in, notify);
  }
}

// Ties the transaction to the subscription in both directions: the owner id leads from transaction
// to subscription, tids lets the answer calls find it by tid. The newest SUBSCRIBE replaces the
// one kept.
void take_request(InSubscription& in, osip_transaction_t* tr, osip_message_t* subscribe) {
  transaction_set_owner(tr, Owner::insubscription, in.nid);
  in.tids.push_back(tr->transactionid);
  osip_message_free(in.request);
  // Cleared before cloning, so a failed clone leaves null and not a pointer to freed memory.
  in.request = nullptr;
  osip_message_clone(subscribe, &in.request);
}

// The subscriber ends it (RFC 3265 3.2.4): 200 and a final NOTIFY from the stack.
void unsubscribed(InSubscription& in, osip_transaction_t* tr) {
  osip_message_t* answer = nullptr;
  if (dialog_build_answer(&in.dialog, tr->transactionid, 200, &answer) == OSIP_SUCCESS) {
    osip_message_set_expires(answer, "0");
    transaction_send_answer(tr->transactionid, answer);
  }
  in.expires_at_ms = now_ms();
  send_final_notify(in, TIMEOUT);
  // Needed when the dialog was never confirmed and no NOTIFY went out; otherwise
  // insubscriptions_run_due would not drop the entry.
  in.terminated = true;
}

// OSIP_NOTFOUND leaves the answer to the caller, which sends 481. Once a subscription matches,
// each path returns OSIP_SUCCESS, because the transaction is then taken.
int refresh_received(osip_transaction_t* tr, osip_message_t* subscribe) {
  InSubscription* in = nullptr;
  for (auto& each : insubscriptions_list()) {
    if (each->dialog.matches_request(subscribe)) in = each.get();
  }
  if (in == nullptr) return OSIP_NOTFOUND;
  take_request(*in, tr, subscribe);
  // A request the dialog does not accept gets a 500 from the stack and no event; the duration and
  // deadline stay as they were.
  if (!dialog_accept_remote_request(in->dialog, subscribe)) {
    osip_message_t* answer = nullptr;
    if (answer_build(&answer, subscribe, 500) == OSIP_SUCCESS) transaction_send_answer(tr->transactionid, answer);
    return OSIP_SUCCESS;
  }
  // A refresh without Expires asks for the same duration as before.
  const int expires = expires_of(subscribe, in->expires);
  // Reported either way: the caller closes its side on the un-SUBSCRIBE, answers a refresh.
  push(EXOSIP_IN_SUBSCRIPTION_NEW, *in, tr, nullptr);
  if (expires == 0) {
    unsubscribed(*in, tr);
  } else {
    // Only noted here. The deadline moves when the caller's 2xx goes out in
    // eXosip_insubscription_send_answer, so a refused refresh leaves the old one running.
    in->expires = expires;
  }
  return OSIP_SUCCESS;
}

}  // namespace

InSubscription::~InSubscription() { osip_message_free(request); }

// Entries live on the heap, so a pointer to one survives growth of the vector.
std::vector<std::unique_ptr<InSubscription>>& insubscriptions_list() {
  static std::vector<std::unique_ptr<InSubscription>> list;
  return list;
}

// A To tag marks a refresh within a dialog; without one a new subscription begins. It is listed
// before the event is queued, so the caller can find it by tid. The event uses back() because the
// move has emptied the local pointer.
int insubscription_on_subscribe(osip_transaction_t* tr, osip_message_t* subscribe) {
  if (!tag_of(subscribe->to).empty()) return refresh_received(tr, subscribe);
  auto in = std::make_unique<InSubscription>();
  const int err = dialog_create_as_uas(in->dialog, subscribe);
  if (err != OSIP_SUCCESS) return err;
  in->nid = next_nid++;
  in->expires = expires_of(subscribe, kDefaultExpires);
  take_request(*in, tr, subscribe);
  insubscriptions_list().push_back(std::move(in));
  push(EXOSIP_IN_SUBSCRIPTION_NEW, *insubscriptions_list().back(), tr, nullptr);
  return OSIP_SUCCESS;
}

// A null answer means that the NOTIFY failed or timed out, and it ends the subscription. Answers
// for a subscription already removed are dropped.
void notification_on_answer(osip_transaction_t* tr, osip_message_t* answer) {
  InSubscription* in = find_by(transaction_owner_id(tr), 0, 0);
  if (in == nullptr) return;
  if (answer == nullptr) {
    push(EXOSIP_NOTIFICATION_NOANSWER, *in, tr, nullptr);
    released(*in);
    return;
  }
  const int status = answer->status_code;
  // If no retry can be built or started, the challenge falls through and is reported like other
  // failures.
  if (status == 401 || status == 407) {
    osip_message_t* retry = request_with_credentials(&in->dialog, tr->orig_request, answer);
    if (retry != nullptr && notify_send(*in, retry) > 0) return;  // the stack answered it itself
  }
  push(event_for_status(kNotifyEvents, status), *in, tr, answer);
  // RFC 3265 3.2.2: the subscriber is gone.
  if (status == 481 || status == 408) released(*in);
}

// Ends accepted subscriptions whose time has run out, then drops the finished ones. A deadline of
// 0 means not yet accepted, so such entries do not expire here.
void insubscriptions_run_due() {
  const int64_t now = now_ms();
  for (auto& each : insubscriptions_list()) {
    InSubscription& in = *each;
    std::erase_if(in.tids, [](int tid) { return !transaction_alive(tid); });  // one per NOTIFY otherwise
    if (in.terminated || in.expires_at_ms == 0 || now < in.expires_at_ms) continue;
    send_final_notify(in, TIMEOUT);
    in.terminated = false;  // the final NOTIFY is ours; the caller still hears of the end
    released(in);
  }
  // An entry waits for its last transaction, so the answer to a final NOTIFY still finds it. One
  // that ends in this pass normally goes in a later one.
  std::erase_if(insubscriptions_list(), [](const std::unique_ptr<InSubscription>& in) {
    return in->terminated && in->tids.empty();
  });
}

}  // namespace exosip

using namespace exosip;

extern "C" {

// Only a 2xx carries Expires, with the duration noted from the SUBSCRIBE.
int eXosip_insubscription_build_answer(int tid, int status, osip_message_t** answer) {
  if (answer != nullptr) *answer = nullptr;
  InSubscription* in = find_by(0, 0, tid);
  if (in == nullptr) return OSIP_NOTFOUND;
  int err = dialog_build_answer(&in->dialog, tid, status, answer);
  if (err == OSIP_SUCCESS && status >= 200 && status < 300) {
    osip_message_set_expires(*answer, std::to_string(in->expires).c_str());
  }
  return err;
}

// Takes over the answer and frees it when the tid is unknown. A null answer is built from status.
int eXosip_insubscription_send_answer(int tid, int status, osip_message_t* answer) {
  InSubscription* in = find_by(0, 0, tid);
  if (in == nullptr) {
    osip_message_free(answer);
    return OSIP_NOTFOUND;
  }
  if (answer == nullptr) {
    const int err = eXosip_insubscription_build_answer(tid, status, &answer);
    if (err != OSIP_SUCCESS) return err;
  }
  // Read from the message, since a prepared answer may carry another code than the status
  // argument.
  const int code = answer->status_code;
  if (code >= 200 && code < 300) {
    // Confirming the dialog is what lets send_final_notify work later. Time runs from this answer:
    // 3600 gives now plus 3600000 ms. The product is 64-bit because an int would overflow from
    // 2147484 seconds on.
    osip_dialog_set_state(in->dialog.od, DIALOG_CONFIRMED);
    in->expires_at_ms = now_ms() + int64_t(in->expires) * 1000;
  } else if (code >= 300 && !in->dialog.confirmed()) {
    in->terminated = true;  // refused
  }
  return transaction_send_answer(tid, answer);
}

// Refused with OSIP_WRONG_STATE once the subscription has ended, so nothing follows the final
// NOTIFY by this way.
int eXosip_insubscription_build_notify(int did, int subscription_status, int subscription_reason,
                                       osip_message_t** request) {
  if (request != nullptr) *request = nullptr;
  InSubscription* in = find_by(0, did, 0);
  if (in == nullptr || request == nullptr) return in == nullptr ? OSIP_NOTFOUND : OSIP_BADPARAMETER;
  if (in->terminated) return OSIP_WRONG_STATE;
  return notify_build(*in, subscription_status, subscription_reason, request);
}

int eXosip_insubscription_build_request(int did, const char* method, osip_message_t** request) {
  if (request != nullptr) *request = nullptr;
  InSubscription* in = find_by(0, did, 0);
  if (in == nullptr || request == nullptr || method == nullptr) {
    return in == nullptr ? OSIP_NOTFOUND : OSIP_BADPARAMETER;
  }
  return dialog_build_request(in->dialog, method, request);
}

// Frees the request when it is refused. A NOTIFY whose state is "terminated" ends the
// subscription, as notify_send reads it.
int eXosip_insubscription_send_request(int did, osip_message_t* request) {
  InSubscription* in = find_by(0, did, 0);
  if (in == nullptr || request == nullptr || !MSG_IS_REQUEST(request)) {
    osip_message_free(request);
    return in == nullptr ? OSIP_NOTFOUND : OSIP_BADPARAMETER;
  }
  return notify_send(*in, request);
}

// Drops the entry at once, with no NOTIFY and no event. Later answers to its NOTIFYs find no
// subscription and are ignored.
int eXosip_insubscription_remove(int did) {
  const auto before = insubscriptions_list().size();
  std::erase_if(insubscriptions_list(), [did](const std::unique_ptr<InSubscription>& in) { return in->dialog.did == did; });
  return insubscriptions_list().size() < before ? OSIP_SUCCESS : OSIP_NOTFOUND;
}

}  // extern "C"
