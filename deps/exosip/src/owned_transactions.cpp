// Client transactions that calls, subscriptions and publications own: their answers, time-outs
// and default actions go to the owner; the owners' timers run after each transaction pass.
#include "call.h"
#include "publication.h"
#include "subscription.h"

namespace exosip {
namespace {

// Takes the answers to INVITEs, provisional and final. One whose transaction belongs to no call is
// dropped.
void on_ict_answer(int type, osip_transaction_t* tr, osip_message_t* answer) {
  if (type == OSIP_ICT_STATUS_3456XX_RECEIVED_AGAIN || answer == nullptr) return;  // libosip2 ACKs it again
  CallTransaction* ct = nullptr;
  Call* call = call_find_by_transaction(tr->transactionid, &ct);
  if (call != nullptr) call_on_invite_answer(*call, *ct, tr, answer);
}

// A time-out brings no answer, so it joins the common failure path.
void on_ict_timeout(int, osip_transaction_t* tr, osip_message_t*) { part2_on_client_failure(tr); }

}  // namespace

// The loop relies on libosip2 numbering its INVITE client answer types in one unbroken run, from
// 1xx to the repeated 3xx-6xx. The time-out is set apart because it goes to another handler.
void part2_install_callbacks(osip_t* osip) {
  for (int type = OSIP_ICT_STATUS_1XX_RECEIVED; type <= OSIP_ICT_STATUS_3456XX_RECEIVED_AGAIN; ++type) {
    osip_set_message_callback(osip, type, on_ict_answer);
  }
  osip_set_message_callback(osip, OSIP_ICT_STATUS_TIMEOUT, on_ict_timeout);
}

// Calls are looked up by transaction id, because the handler also needs the CallTransaction; the
// other owners find their own entry from the transaction. An owner not listed here is ignored.
void part2_on_client_answer(osip_transaction_t* tr, osip_message_t* answer) {
  switch (transaction_owner(tr)) {
    case Owner::call: {
      CallTransaction* ct = nullptr;
      Call* call = call_find_by_transaction(tr->transactionid, &ct);
      if (call != nullptr) call_on_request_answer(*call, *ct, tr, answer);
      return;
    }
    case Owner::subscription: subscription_on_answer(tr, answer); return;
    case Owner::notification: notification_on_answer(tr, answer); return;
    case Owner::publication: publication_on_answer(tr, answer); return;
    default: return;
  }
}

// Subscriptions, notifications and publications learn of a failure as a null answer, so their
// answer handlers must accept null. Calls have separate handlers instead, and the transaction type
// tells an INVITE from other requests.
void part2_on_client_failure(osip_transaction_t* tr) {
  switch (transaction_owner(tr)) {
    case Owner::call: {
      CallTransaction* ct = nullptr;
      Call* call = call_find_by_transaction(tr->transactionid, &ct);
      if (call == nullptr) return;
      if (tr->ctx_type == ICT) {
        call_on_invite_failure(*call, *ct, tr);
      } else {
        call_on_request_failure(*call, *ct, tr);
      }
      return;
    }
    case Owner::subscription: subscription_on_answer(tr, nullptr); return;
    case Owner::notification: notification_on_answer(tr, nullptr); return;
    case Owner::publication: publication_on_answer(tr, nullptr); return;
    default: return;
  }
}

// Publication events carry no id of their own, so they are known by the method of their request.
bool part2_owns_event(const eXosip_event_t* je) {
  return je->cid > 0 || je->sid > 0 || je->nid > 0 || (je->request != nullptr && MSG_IS_PUBLISH(je->request));
}

// Ids are tried before the method. An event that has only a nid gets no default action and ends in
// OSIP_UNDEFINED_ERROR.
int part2_default_action(eXosip_event_t* je) {
  if (je->cid > 0) return call_default_action(je);
  if (je->sid > 0) return subscription_default_action(je);
  if (je->request != nullptr && MSG_IS_PUBLISH(je->request)) return publication_default_action(je);
  return OSIP_UNDEFINED_ERROR;
}

void part2_run_due() {
  calls_run_due();
  subscriptions_run_due();
  insubscriptions_run_due();
  publications_run_due();
}

// Zero means "nothing planned" and is skipped, or it would win as the smallest. From 0, 5000 and
// 3000 the result is 3000; it is 0 when all three are 0.
int64_t part2_next_due_ms() {
  int64_t due = 0;
  for (const int64_t next : {calls_next_due_ms(), subscriptions_next_due_ms(), publications_next_due_ms()}) {
    if (next > 0 && (due == 0 || next < due)) due = next;
  }
  return due;
}

}  // namespace exosip
