// Our subscriptions: the SUBSCRIBE and its answers, refreshes before expiry, the NOTIFYs of the
// notifier (answered 200 by the stack) with their Subscription-State.
#include <algorithm>
#include <cstring>

#include "subscription.h"

namespace exosip {
namespace {

// An unsubscription waits this long for the notifier's final NOTIFY.
constexpr int64_t kFinalNotifyWaitMs = 32000;
// Counts automatic retries with credentials and default-action retries together; a 2xx puts the
// count back to 0.
constexpr int kMaxRetries = 5;

// Ordered by status class, from provisional to global failure, and handed whole to
// event_for_status, so the order of the entries matters.
const eXosip_event_type_t kSubscribeEvents[6] = {
    EXOSIP_SUBSCRIPTION_PROCEEDING,     EXOSIP_SUBSCRIPTION_ANSWERED,      EXOSIP_SUBSCRIPTION_REDIRECTED,
    EXOSIP_SUBSCRIPTION_REQUESTFAILURE, EXOSIP_SUBSCRIPTION_SERVERFAILURE, EXOSIP_SUBSCRIPTION_GLOBALFAILURE};

// Starts at 1 because find_by takes an id of 0 or less as "not given".
int next_sid = 1;

// Callers pass one id and 0 for the other. The > 0 tests matter: a subscription without a dialog
// has did 0, and a plain comparison would match it by accident.
Subscription* find_by(int sid, int did) {
  for (auto& sub : subscriptions_list()) {
    if ((sid > 0 && sub->sid == sid) || (did > 0 && sub->dialog.did == did)) return sub.get();
  }
  return nullptr;
}

// The sid and did are copied when the event is made, so a dialog must be set up before the push if
// the event is to carry its did. When no event can be made the report is dropped and the
// subscription carries on.
void push(eXosip_event_type_t type, Subscription& sub, osip_transaction_t* tr, osip_message_t* answer,
          int ss_status = 0, int ss_reason = 0) {
  eXosip_event_t* event = event_for_answer(type, tr, answer);
  if (event == nullptr) return;
  event->sid = sub.sid;
  event->did = sub.dialog.did;
  event->ss_status = ss_status;
  event->ss_reason = ss_reason;
  event_queue_push(event);
}

bool unsubscribing(const Subscription& sub) { return sub.expires == 0; }

// Sets both deadlines from the granted seconds: 3600 gives an expiry 3,600,000 ms from now and an
// earlier refresh. With 0 granted, or while unsubscribing, no refresh is planned and the expiry
// becomes the 32 s wait for the last NOTIFY.
void schedule(Subscription& sub, int granted) {
  const int64_t now = now_ms();
  if (granted <= 0 || unsubscribing(sub)) {
    sub.refresh_at_ms = 0;
    sub.expires_at_ms = now + kFinalNotifyWaitMs;
    return;
  }
  sub.expires_at_ms = now + int64_t(granted) * 1000;
  sub.refresh_at_ms = now + refresh_delay_ms(granted);
}

// Common exit for first requests, refreshes and retries. State changes only once the transaction
// has started; expires is then read from the kept copy, so an Expires of 0 turns the subscription
// into an unsubscribing one.
int send(Subscription& sub, osip_message_t* request) {
  const int tid = transaction_start_keeping_copy(request, Owner::subscription, sub.sid, &sub.request);
  if (tid < 0) return tid;
  sub.expires = expires_of(sub.request, 0);
  sub.pending_tid = tid;
  // A retry revives a subscription that a refusal had marked as ended, which keeps
  // subscriptions_run_due from erasing it.
  sub.terminated = false;
  return tid;
}

void copy_header(const osip_message_t* from, osip_message_t* to, const char* name) {
  const std::string value = header_value(from, name);
  if (!value.empty()) osip_message_set_header(to, name, value.c_str());
}

// Needs both a dialog and an earlier SUBSCRIBE. The duration asked for is repeated from that one,
// so after an unsubscription the built request carries Expires 0 again.
int refresh_build(Subscription& sub, osip_message_t** out) {
  if (sub.dialog.od == nullptr || sub.request == nullptr) return OSIP_WRONG_STATE;
  int err = dialog_build_request(sub.dialog, "SUBSCRIBE", out);
  if (err != OSIP_SUCCESS) return err;
  // A request built from the dialog alone does not say which event package it refreshes, so that
  // comes from the last SUBSCRIBE.
  copy_header(sub.request, *out, "Event");
  copy_header(sub.request, *out, "Accept");
  osip_message_set_expires(*out, std::to_string(sub.expires).c_str());
  return OSIP_SUCCESS;
}

// True only if a new SUBSCRIBE is on its way; on false the caller must report the answer itself.
// The try is counted before sending, so a failed send uses one up too.
bool retried_with_credentials(Subscription& sub, osip_message_t* answer) {
  if (sub.retries >= kMaxRetries) return false;
  osip_message_t* retry = request_with_credentials(sub.dialog.od ? &sub.dialog : nullptr, sub.request, answer);
  if (retry == nullptr) return false;
  ++sub.retries;
  return send(sub, retry) > 0;
}

// The dialog may exist already, since a NOTIFY can arrive before the 2xx. It is made before the
// push so that the event has its did, and answered is set after it so that the first 2xx gives
// ANSWERED and later ones UPDATE.
void on_success(Subscription& sub, osip_transaction_t* tr, osip_message_t* answer) {
  if (sub.dialog.od == nullptr) dialog_create_as_uac(sub.dialog, answer);
  sub.retries = 0;
  schedule(sub, expires_of(answer, sub.expires));
  push(sub.answered ? EXOSIP_SUBSCRIPTION_UPDATE : EXOSIP_SUBSCRIPTION_ANSWERED, sub, tr, answer);
  sub.answered = true;
}

// Only refreshes answer a 401 or 407 by themselves; for a first SUBSCRIBE the challenge goes to
// the application, which may call the default action. Other refusals end the subscription, even
// one that still had time left.
void on_failure(Subscription& sub, osip_transaction_t* tr, osip_message_t* answer) {
  const int status = answer->status_code;
  const bool refresh = sub.answered;
  if (refresh && (status == 401 || status == 407) && retried_with_credentials(sub, answer)) return;
  push(event_for_status(kSubscribeEvents, status), sub, tr, answer);
  // Kept while the transaction lives, so that a default action can still retry it.
  sub.terminated = true;
  // 481 means that the notifier no longer knows the subscription, so a refresh refused this way
  // gives two events: the request failure, then CLOSED.
  if (refresh && status == 481) push(EXOSIP_SUBSCRIPTION_CLOSED, sub, nullptr, nullptr);
}

struct SubscriptionState {
  int status = EXOSIP_SUBCRSTATE_UNKNOWN;
  int reason = DEACTIVATED;
  // -1 tells an absent parameter from an explicit expires=0.
  int expires = -1;
};

// Looks at what follows each ';', skipping blanks, and compares without regard to case. In
// "terminated;reason=timeout" the ';' is at 10, the key starts at 11 and the value at 18. Returns
// an empty string when the parameter is absent.
std::string param_of(const std::string& value, const char* name) {
  const std::string key = std::string(name) + "=";
  size_t at = 0;
  while ((at = value.find(';', at)) != std::string::npos) {
    const size_t start = value.find_first_not_of(" \t", at + 1);
    at = at + 1;
    if (start == std::string::npos || osip_strncasecmp(value.c_str() + start, key.c_str(), key.size()) != 0) continue;
    const size_t begin = start + key.size();
    // Without a further ';' the length wraps to a huge number, which substr cuts at the end of the
    // string.
    return value.substr(begin, value.find(';', begin) - begin);
  }
  return {};
}

// A missing header or an unknown word leaves the status UNKNOWN. The reason stays DEACTIVATED
// unless a known one is given, so it says something only for a terminated state.
SubscriptionState parse_state(const osip_message_t* notify) {
  SubscriptionState state;
  const std::string value = header_value(notify, "Subscription-State");
  const std::string word = value.substr(0, value.find_first_of("; \t"));
  if (osip_strcasecmp(word.c_str(), "active") == 0) state.status = EXOSIP_SUBCRSTATE_ACTIVE;
  if (osip_strcasecmp(word.c_str(), "pending") == 0) state.status = EXOSIP_SUBCRSTATE_PENDING;
  if (osip_strcasecmp(word.c_str(), "terminated") == 0) state.status = EXOSIP_SUBCRSTATE_TERMINATED;
  static const char* const kReasons[] = {"deactivated", "probation", "rejected", "timeout", "giveup", "noresource"};
  const std::string reason = param_of(value, "reason");
  for (int i = 0; i < 6; ++i) {
    // The index itself is stored as the reason, so the names must stay in the order of the reason
    // constants.
    if (osip_strcasecmp(reason.c_str(), kReasons[i]) == 0) state.reason = i;
  }
  const std::string expires = param_of(value, "expires");
  if (!expires.empty()) state.expires = osip_atoi(expires.c_str());
  return state;
}

// Drops parameters: "presence;id=1" gives "presence".
std::string event_package(const osip_message_t* message) {
  const std::string value = header_value(message, "Event");
  return value.substr(0, value.find_first_of("; \t"));
}

// Works without a dialog, so that a NOTIFY overtaking the 2xx is still found: same Call-ID, its To
// tag equal to the From tag we sent, and the same event package.
Subscription* subscription_notified_by(osip_message_t* notify) {
  for (auto& sub : subscriptions_list()) {
    if (sub->request == nullptr || !same_call_id(sub->request, notify)) continue;
    if (tag_of(notify->to) != tag_of(sub->request->from)) continue;
    if (osip_strcasecmp(event_package(notify).c_str(), event_package(sub->request).c_str()) != 0) continue;
    return sub.get();
  }
  return nullptr;
}

void answer_notify(osip_transaction_t* tr, int status) {
  osip_message_t* answer = nullptr;
  if (answer_build(&answer, tr->orig_request, status) == OSIP_SUCCESS) transaction_send_answer(tr->transactionid, answer);
}

// The NOTIFY's dialog: the first one makes it (RFC 3265 3.1.4.4); the others must belong to it.
bool notify_in_dialog(Subscription& sub, osip_message_t* notify) {
  if (sub.dialog.od == nullptr) {
    // The local CSeq is taken from our SUBSCRIBE, because the NOTIFY carries only the notifier's
    // own numbering.
    if (osip_dialog_init_as_uac_with_remote_request(&sub.dialog.od, notify, cseq_number(sub.request)) != 0) {
      return false;
    }
    sub.dialog.did = dialog_next_id();
    return true;
  }
  return sub.dialog.matches_request(notify) && dialog_accept_remote_request(sub.dialog, notify);
}

}  // namespace

Subscription::~Subscription() { osip_message_free(request); }

// The list holds pointers, so a reference to a Subscription stays valid when the list grows,
// though not once that entry is erased.
std::vector<std::unique_ptr<Subscription>>& subscriptions_list() {
  static std::vector<std::unique_ptr<Subscription>> list;
  return list;
}

// The transaction carries the sid as its owner id. A subscription removed in the meantime is not
// found, and its late answer is ignored.
void subscription_on_answer(osip_transaction_t* tr, osip_message_t* answer) {
  Subscription* sub = find_by(transaction_owner_id(tr), 0);
  if (sub == nullptr) return;
  if (answer == nullptr) {
    push(EXOSIP_SUBSCRIPTION_NOANSWER, *sub, tr, nullptr);
    sub->terminated = true;
  } else if (answer->status_code < 200) {
    push(EXOSIP_SUBSCRIPTION_PROCEEDING, *sub, tr, answer);
  } else if (answer->status_code < 300) {
    on_success(*sub, tr, answer);
  } else {
    on_failure(*sub, tr, answer);
  }
}

// OSIP_NOTFOUND means that nothing was answered and the caller still has to deal with the request.
// A NOTIFY outside the dialog gets a 481 and counts as handled, hence OSIP_SUCCESS.
int subscription_on_notify(osip_transaction_t* tr, osip_message_t* notify) {
  Subscription* sub = subscription_notified_by(notify);
  if (sub == nullptr) return OSIP_NOTFOUND;
  transaction_set_owner(tr, Owner::subscription, sub->sid);
  if (!notify_in_dialog(*sub, notify)) {
    answer_notify(tr, 481);
    return OSIP_SUCCESS;
  }
  const SubscriptionState state = parse_state(notify);
  answer_notify(tr, 200);
  push(EXOSIP_SUBSCRIPTION_NOTIFY, *sub, tr, nullptr, state.status, state.reason);
  // No CLOSED event follows here: the application learns of the end from the status in the NOTIFY
  // event. The entry is erased later by subscriptions_run_due.
  if (state.status == EXOSIP_SUBCRSTATE_TERMINATED) {
    sub->terminated = true;
    sub->refresh_at_ms = 0;
  } else if (state.expires >= 0 && !unsubscribing(*sub) &&
             now_ms() + int64_t(state.expires) * 1000 < sub->expires_at_ms) {
    schedule(*sub, state.expires);  // the notifier shortened it
  }
  return OSIP_SUCCESS;
}

int subscription_on_new_request(osip_transaction_t* tr, osip_message_t* request) {
  if (MSG_IS_NOTIFY(request)) return subscription_on_notify(tr, request);
  if (MSG_IS_SUBSCRIBE(request)) return insubscription_on_subscribe(tr, request);
  return OSIP_NOTFOUND;
}

// Retries the last SUBSCRIBE after a 401, 407 or 423 that was reported to the application. It
// works only while the subscription is still listed, which on_failure relies on the living
// transaction for.
int subscription_default_action(eXosip_event_t* je) {
  Subscription* sub = find_by(je->sid, 0);
  if (sub == nullptr) return OSIP_NOTFOUND;
  if (je->response == nullptr || sub->request == nullptr || sub->retries >= kMaxRetries) return OSIP_BADPARAMETER;
  const int status = je->response->status_code;
  if (status != 401 && status != 407 && status != 423) return OSIP_UNDEFINED_ERROR;
  osip_message_t* retry = nullptr;
  int err = request_copy_in_dialog(sub->dialog.od ? &sub->dialog : nullptr, sub->request, &retry);
  if (err != OSIP_SUCCESS) return err;
  err = request_adjust_to_answer(retry, je->response);
  if (err != OSIP_SUCCESS) {
    osip_message_free(retry);
    return err;
  }
  ++sub->retries;
  const int tid = send(*sub, retry);
  return tid > 0 ? OSIP_SUCCESS : tid;
}

// Ended entries are skipped in the loop and erased after it, since erasing inside would upset the
// iteration.
void subscriptions_run_due() {
  const int64_t now = now_ms();
  for (auto& each : subscriptions_list()) {
    Subscription& sub = *each;
    if (sub.terminated) continue;
    if (sub.refresh_at_ms > 0 && now >= sub.refresh_at_ms && !client_transaction_pending(sub.pending_tid)) {
      // Cleared before sending, so one deadline gives one refresh; the answer plans the next. If
      // the refresh cannot be built or sent, the subscription runs on to its expiry.
      sub.refresh_at_ms = 0;
      osip_message_t* refresh = nullptr;
      if (refresh_build(sub, &refresh) == OSIP_SUCCESS) send(sub, refresh);
    }
    if (sub.expires_at_ms > 0 && now >= sub.expires_at_ms) {
      sub.terminated = true;
      // The end of an unsubscription was asked for, so it passes without an event.
      if (!unsubscribing(sub)) push(EXOSIP_SUBSCRIPTION_CLOSED, sub, nullptr, nullptr);
    }
  }
  std::erase_if(subscriptions_list(), [](const std::unique_ptr<Subscription>& sub) {
    return sub->terminated && !transaction_alive(sub->pending_tid);
  });
}

// Returns 0 when nothing is planned, which is why deadlines of 0 are skipped and not taken as the
// smallest.
int64_t subscriptions_next_due_ms() {
  int64_t due = 0;
  for (auto& sub : subscriptions_list()) {
    for (const int64_t at : {sub->refresh_at_ms, sub->expires_at_ms}) {
      if (!sub->terminated && at > 0 && (due == 0 || at < due)) due = at;
    }
  }
  return due;
}

void subscriptions_free_all() {
  subscriptions_list().clear();
  insubscriptions_list().clear();
}

}  // namespace exosip

using namespace exosip;

extern "C" {

int eXosip_subscribe_build_initial_request(osip_message_t** subscribe, const char* to, const char* from,
                                           const char* route, const char* event, int expires) {
  if (subscribe == nullptr) return OSIP_BADPARAMETER;
  *subscribe = nullptr;
  if (!stack().initialised) return OSIP_WRONG_STATE;
  // The event goes into a header as it stands, and a CR or LF in it would begin another header
  // line. Expires 0 is allowed.
  if (event == nullptr || event[0] == '\0' || strpbrk(event, "\r\n") != nullptr || expires < 0) {
    return OSIP_BADPARAMETER;
  }
  int err = request_build(subscribe, "SUBSCRIBE", nullptr, to, from, route);
  if (err != OSIP_SUCCESS) return err;
  osip_message_set_header(*subscribe, "Event", event);
  osip_message_set_expires(*subscribe, std::to_string(expires).c_str());
  request_add_local_contact(*subscribe);
  return OSIP_SUCCESS;
}

int eXosip_subscribe_send_initial_request(osip_message_t* subscribe) {
  if (subscribe == nullptr || !MSG_IS_SUBSCRIBE(subscribe)) {
    osip_message_free(subscribe);
    return OSIP_BADPARAMETER;
  }
  // Listed only once the request has started; a failed start discards the new object, and its sid
  // is not used again.
  auto sub = std::make_unique<Subscription>();
  sub->sid = next_sid++;
  const int tid = send(*sub, subscribe);
  if (tid < 0) return tid;
  subscriptions_list().push_back(std::move(sub));
  return subscriptions_list().back()->sid;
}

int eXosip_subscribe_build_refresh_request(int did, osip_message_t** sub) {
  if (sub == nullptr) return OSIP_BADPARAMETER;
  *sub = nullptr;
  Subscription* found = find_by(0, did);
  if (found == nullptr) return OSIP_NOTFOUND;
  return refresh_build(*found, sub);
}

int eXosip_subscribe_send_refresh_request(int did, osip_message_t* sub) {
  Subscription* found = find_by(0, did);
  if (found == nullptr || sub == nullptr || !MSG_IS_SUBSCRIBE(sub)) {
    osip_message_free(sub);
    return found == nullptr ? OSIP_NOTFOUND : OSIP_BADPARAMETER;
  }
  // A caller that sets Expires (0 to unsubscribe) on the refresh we built adds a second one:
  // the last one set is meant.
  osip_header_t* last = nullptr;
  osip_header_t* header = nullptr;
  // Each search resumes just after the last match. With Expires 600 from the build and 0 added by
  // the caller, last ends on the 0, which then replaces them.
  for (int pos = 0; (pos = osip_message_header_get_byname(sub, "expires", pos, &header)) >= 0 && header; ++pos) {
    last = header;
  }
  if (last != nullptr && last->hvalue != nullptr) header_replace(sub, "Expires", std::string(last->hvalue).c_str());
  const int tid = send(*found, sub);
  return tid > 0 ? OSIP_SUCCESS : tid;
}

// Sends nothing to the notifier: the subscription is only forgotten here.
int eXosip_subscribe_remove(int did) {
  const auto before = subscriptions_list().size();
  std::erase_if(subscriptions_list(), [did](const std::unique_ptr<Subscription>& sub) { return sub->dialog.did == did; });
  return subscriptions_list().size() < before ? OSIP_SUCCESS : OSIP_NOTFOUND;
}

}  // extern "C"
