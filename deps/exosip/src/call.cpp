// The calls of the stack: records and lookups, their events, the 2xx retransmissions of our
// answers, and the release of a call once nothing of it is left.
#include <algorithm>

#include "call.h"

namespace exosip {
namespace {

// RFC 3261 timers T1 and T2, and the 64*T1 after which an unacknowledged 2xx is given up.
constexpr int64_t kT1Ms = 500;
constexpr int64_t kT2Ms = 4000;
// 64 * 500 = 32000 ms.
constexpr int64_t kNoAckGiveUpMs = 64 * kT1Ms;

// Starts at 1, so 0 can stand for "no call".
int next_call_id = 1;

// Takes the pointer by reference and nulls it, so a second call on the same field does nothing.
void free_message(osip_message_t*& message) {
  if (message != nullptr) osip_message_free(message);
  message = nullptr;
}

// awaiting_ack is cleared before the BYE is asked for, because call_send_bye is declared to hold
// the BYE back while the ACK is still awaited. It also stops further retransmissions.
void ack_timed_out(Call& call, CallDialog& dialog) {
  EXOSIP_TRACE(OSIP_WARNING, "eXosip: no ACK for the 2xx of call %i, ending it\n", call.cid);
  dialog.awaiting_ack = false;
  call_event(EXOSIP_CALL_TIMEOUT, call, dialog.did, nullptr, nullptr);
  call_send_bye(call, dialog);
}

void retransmit_2xx(Call& call, CallDialog& dialog, int64_t now) {
  if (!dialog.awaiting_ack || now < dialog.retransmit_at_ms) return;
  // Looked at only when a retransmission is due, and before sending, so the first one due at or
  // after the give-up time becomes the time-out instead.
  if (now >= dialog.give_up_at_ms) {
    ack_timed_out(call, dialog);
    return;
  }
  message_send_without_transaction(dialog.last_2xx);
  // The interval doubles up to T2: resends go 500, 1500, 3500, 7500 and 11500 ms after the first
  // sending, then every 4000 ms.
  dialog.retransmit_interval_ms = std::min(dialog.retransmit_interval_ms * 2, kT2Ms);
  dialog.retransmit_at_ms = now + dialog.retransmit_interval_ms;
}

// A dialog that is over: BYE done, or an early dialog whose INVITE ended.
bool dialog_finished(const Call& call, const CallDialog& dialog) {
  // A live request of our own, such as the BYE, keeps its dialog. The peer's requests do not hold
  // the dialog, though call_prune keeps the call while their transactions live.
  for (const auto& ct : call.transactions) {
    if (ct.did == dialog.did && ct.kind != CallRequest::incoming && transaction_alive(ct.tid)) return false;
  }
  if (dialog.closing) return true;
  // A confirmed dialog stays until closing is set. An unconfirmed one goes once the initial INVITE
  // has its final answer, for example after a 487.
  return !dialog.confirmed() && call.final_seen && !dialog.awaiting_ack;
}

// Frees what is over; true when the call itself is over.
bool call_prune(Call& call) {
  // Dead transactions go first, then the dialogs nothing holds any more. A call with no dialog
  // left still stays until its last transaction has ended.
  std::erase_if(call.transactions, [](const CallTransaction& ct) { return !transaction_alive(ct.tid); });
  std::erase_if(call.dialogs, [&call](const std::unique_ptr<CallDialog>& d) { return dialog_finished(call, *d); });
  return call.transactions.empty() && call.dialogs.empty();
}

}  // namespace

// The dialog owns these four messages; whoever fills one of the fields must store a copy or give
// the message away.
CallDialog::~CallDialog() {
  free_message(last_2xx);
  free_message(answered_request);
  free_message(answered_invite);
  free_message(last_ack);
}

Call::~Call() { free_message(invite); }

// Calls are held by pointer, so a Call& stays valid when the vector grows; it ends when the call
// is erased.
std::vector<std::unique_ptr<Call>>& calls_list() {
  static std::vector<std::unique_ptr<Call>> calls;
  return calls;
}

int call_next_id() { return next_call_id++; }

Call* call_find(int cid) {
  for (auto& call : calls_list()) {
    if (call->cid == cid) return call.get();
  }
  return nullptr;
}

CallDialog* call_dialog_find(Call& call, int did) {
  for (auto& dialog : call.dialogs) {
    if (dialog->did == did) return dialog.get();
  }
  return nullptr;
}

Call* call_find_by_dialog(int did, CallDialog** dialog) {
  // 0 is used for "no dialog", so it must not match anything.
  if (did <= 0) return nullptr;
  for (auto& call : calls_list()) {
    if (CallDialog* found = call_dialog_find(*call, did)) {
      if (dialog != nullptr) *dialog = found;
      return call.get();
    }
  }
  return nullptr;
}

// The CallTransaction handed back lies inside the call's vector: adding or pruning transactions
// can leave the pointer dangling. Use it before calling call_track.
Call* call_find_by_transaction(int tid, CallTransaction** transaction) {
  for (auto& call : calls_list()) {
    for (auto& ct : call->transactions) {
      if (ct.tid != tid) continue;
      if (transaction != nullptr) *transaction = &ct;
      return call.get();
    }
  }
  return nullptr;
}

CallDialog* call_dialog_matching_answer(Call& call, osip_message_t* answer) {
  for (auto& dialog : call.dialogs) {
    if (dialog->matches_answer(answer)) return dialog.get();
  }
  return nullptr;
}

void call_track(Call& call, int tid, CallRequest kind, int did) {
  // An error code of zero or below passed in place of an id is not recorded.
  if (tid > 0) call.transactions.push_back(CallTransaction{tid, kind, did});
}

void call_event(eXosip_event_type_t type, Call& call, int did, osip_transaction_t* tr,
                const osip_message_t* answer) {
  eXosip_event_t* event = event_for_answer(type, tr, const_cast<osip_message_t*>(answer));
  if (event == nullptr) return;
  event->cid = call.cid;
  event->did = did;
  event->external_reference = call.reference;
  event_queue_push(event);
}

void calls_run_due() {
  const int64_t now = now_ms();
  auto& calls = calls_list();
  // Indexes, not iterators, since a time-out sends a BYE in the middle of the loop and an index
  // survives growth of the vector.
  for (size_t i = 0; i < calls.size(); ++i) {
    Call& call = *calls[i];
    for (size_t d = 0; d < call.dialogs.size(); ++d) retransmit_2xx(call, *call.dialogs[d], now);
  }
  for (auto it = calls.begin(); it != calls.end();) {
    if (!call_prune(**it)) {
      ++it;
      continue;
    }
    // Taken out of the list before the event, so the release event can still read cid and
    // reference while lookups no longer find the call. The call is destroyed at the end of this
    // pass.
    std::unique_ptr<Call> done = std::move(*it);
    it = calls.erase(it);
    call_event(EXOSIP_CALL_RELEASED, *done, 0, nullptr, nullptr);
  }
}

// Earliest retransmission among the dialogs waiting for an ACK, or 0 when there is none: 9000 and
// 8500 give 8500.
int64_t calls_next_due_ms() {
  int64_t due = 0;
  for (auto& call : calls_list()) {
    for (auto& dialog : call->dialogs) {
      if (!dialog->awaiting_ack) continue;
      if (due == 0 || dialog->retransmit_at_ms < due) due = dialog->retransmit_at_ms;
    }
  }
  return due;
}

// Called by the answer side when our 2xx leaves.
void call_dialog_start_2xx(CallDialog& dialog, osip_message_t* answer, osip_message_t* invite, int tid) {
  free_message(dialog.last_2xx);
  free_message(dialog.answered_request);
  // Copies are kept because the caller goes on to hand the answer itself to the transaction. The
  // earlier pair was freed above, as a re-INVITE brings a new 2xx on the same dialog.
  osip_message_clone(answer, &dialog.last_2xx);
  if (invite != nullptr) osip_message_clone(invite, &dialog.answered_request);
  dialog.last_2xx_tid = tid;
  dialog.awaiting_ack = true;
  const int64_t now = now_ms();
  dialog.retransmit_interval_ms = kT1Ms;
  dialog.retransmit_at_ms = now + kT1Ms;
  // Started at 10000, the first resend is due at 10500 and the wait ends at 42000.
  dialog.give_up_at_ms = now + kNoAckGiveUpMs;
}

// Destroys the calls without EXOSIP_CALL_RELEASED events.
void calls_free_all() { calls_list().clear(); }

}  // namespace exosip

using namespace exosip;

extern "C" {

int eXosip_call_set_reference(int id, void* reference) {
  // id may be a cid or a did. The cid is tried first, so a number in use as both names the call.
  Call* call = call_find(id);
  if (call == nullptr) call = call_find_by_dialog(id, nullptr);
  if (call == nullptr) return OSIP_NOTFOUND;
  call->reference = reference;
  return OSIP_SUCCESS;
}

void* eXosip_call_get_reference(int cid) {
  Call* call = call_find(cid);
  // Null means either an unknown call or one with no reference set.
  return call ? call->reference : nullptr;
}

int eXosip_call_count_pending_requests(void) {
  int pending = 0;
  for (const auto& call : calls_list())
    for (const auto& ct : call->transactions)
      if (ct.kind != CallRequest::incoming && client_transaction_pending(ct.tid)) ++pending;
  return pending;
}

}  // extern "C"
