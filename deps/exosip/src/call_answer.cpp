// Calls from the peer: incoming INVITE and re-INVITE, our answers to them (2xx until the ACK),
// the ACK, CANCEL (487 and 200 by the stack), BYE (200 by the stack) and the other requests
// within a dialog, which wait for the caller's answer.
#include "call.h"

namespace exosip {
namespace {

// Compares the branch of the topmost Via, which identifies the transaction in RFC 3261. A missing
// Via or branch on either side gives false, so two messages without a branch are not taken for the
// same one.
bool same_branch(const osip_message_t* a, const osip_message_t* b) {
  osip_via_t *via_a = nullptr, *via_b = nullptr;
  osip_message_get_via(a, 0, &via_a);
  osip_message_get_via(b, 0, &via_b);
  osip_generic_param_t *branch_a = nullptr, *branch_b = nullptr;
  if (via_a) osip_via_param_get_byname(via_a, const_cast<char*>("branch"), &branch_a);
  if (via_b) osip_via_param_get_byname(via_b, const_cast<char*>("branch"), &branch_b);
  return branch_a && branch_b && branch_a->gvalue && branch_b->gvalue &&
         osip_strcasecmp(branch_a->gvalue, branch_b->gvalue) == 0;
}

// Answers straight on the transaction, leaving dialog and call state alone. For refusals that must
// not confirm a dialog or mark the INVITE as finally answered.
void answer_plainly(osip_transaction_t* tr, int status) {
  osip_message_t* answer = nullptr;
  if (answer_build(&answer, tr->orig_request, status) != OSIP_SUCCESS) return;
  // Tells the peer it may try again after one second.
  if (status == 500) osip_message_set_header(answer, "Retry-After", "1");
  transaction_send_answer(tr->transactionid, answer);
}

// Goes through call_send_answer_on, so a final answer sent here updates the call just as one from
// the caller does.
void answer_in_dialog(Call& call, CallDialog* dialog, int tid, int status) {
  osip_message_t* answer = nullptr;
  if (dialog_build_answer(dialog, tid, status, &answer) != OSIP_SUCCESS) return;
  if (status == 101) {
    osip_free(answer->reason_phrase);
    // RFC 3261 defines no 101, so the reason phrase is set by hand; the old one was allocated by
    // osip and is freed first.
    answer->reason_phrase = osip_strdup("Dialog Establishment");
  }
  call_send_answer_on(call, tid, answer);
}

// *dialog is written only on a match; callers have to test the returned call before using it.
Call* call_of_dialog_request(osip_message_t* request, CallDialog** dialog) {
  for (auto& call : calls_list()) {
    for (auto& each : call->dialogs) {
      if (!each->matches_request(request)) continue;
      *dialog = each.get();
      return call.get();
    }
  }
  return nullptr;
}

// The incoming call an INVITE without To tag repeats (same Call-ID, From tag and CSeq); one
// with a higher CSeq is a new call (a retry after a refusal, RFC 3261 8.1.3.5).
Call* call_repeated_by(osip_message_t* invite) {
  const std::string from_tag = tag_of(invite->from);
  for (auto& call : calls_list()) {
    if (call->incoming && same_call_id(call->invite, invite) && tag_of(call->invite->from) == from_tag &&
        cseq_number(call->invite) == cseq_number(invite)) {
      return call.get();
    }
  }
  return nullptr;
}

// The INVITE again, after its server transaction ended: our 2xx again, nothing new.
void absorb_repeated_invite(Call& call, osip_transaction_t* tr, osip_message_t* invite) {
  // Tracked with did 0: the transaction keeps the call from being released, but does not count as
  // a pending INVITE of any dialog.
  transaction_set_owner(tr, Owner::call, call.cid);
  call_track(call, tr->transactionid, CallRequest::incoming, 0);
  const bool retransmission = same_branch(invite, call.invite);
  CallDialog* dialog = call.dialogs.empty() ? nullptr : call.dialogs.front().get();
  // Three outcomes: another branch gets 482; the same branch with no 2xx stored gets 500; the same
  // branch with a 2xx gets that 2xx again.
  if (!retransmission || dialog == nullptr || dialog->last_2xx == nullptr) {
    // RFC 3261 8.2.2.2: a merged request (same call, another branch).
    answer_plainly(tr, retransmission ? 500 : 482);
    return;
  }
  osip_message_t* again = nullptr;
  // A copy goes out because last_2xx must stay for later repeats and for the retransmission timer.
  osip_message_clone(dialog->last_2xx, &again);
  transaction_send_answer(tr->transactionid, again);
}

// True while an INVITE of either side is open in the dialog: a live re-INVITE of ours, or one from
// the peer that still lacks its final answer. Other requests of the peer, such as INFO, don't
// count.
bool invite_pending_in(const Call& call, int did) {
  for (const auto& ct : call.transactions) {
    // The alive check comes before transaction_find, whose result is used below without a null
    // test.
    if (ct.did != did || !transaction_alive(ct.tid)) continue;
    if (ct.kind == CallRequest::reinvite) return true;
    osip_transaction_t* tr = transaction_find(ct.tid);
    if (ct.kind == CallRequest::incoming && tr->ctx_type == IST && server_transaction_open(tr)) return true;
  }
  return false;
}

int on_reinvite(osip_transaction_t* tr, osip_message_t* invite) {
  CallDialog* dialog = nullptr;
  Call* call = call_of_dialog_request(invite, &dialog);
  if (call == nullptr) {
    answer_plainly(tr, 481);
    return OSIP_SUCCESS;
  }
  // Must be worked out before call_track, or the new INVITE would find itself pending and be
  // refused with 491.
  const bool pending = invite_pending_in(*call, dialog->did);
  transaction_set_owner(tr, Owner::call, call->cid);
  call_track(*call, tr->transactionid, CallRequest::incoming, dialog->did);
  // The CSeq of the INVITE we last answered 2xx: a repeat. It gets the stored answer and raises no
  // second event, and is sorted out before the check meant for new requests.
  if (dialog->last_2xx != nullptr && cseq_number(invite) == cseq_number(dialog->last_2xx)) {
    osip_message_t* again = nullptr;
    osip_message_clone(dialog->last_2xx, &again);
    transaction_send_answer(tr->transactionid, again);
    return OSIP_SUCCESS;
  }
  if (!dialog_accept_remote_request(*dialog, invite)) {
    answer_plainly(tr, 500);
    return OSIP_SUCCESS;
  }
  if (pending) {
    // RFC 3261 14.2: one INVITE at a time within a dialog.
    answer_plainly(tr, 491);
    return OSIP_SUCCESS;
  }
  // Nothing is sent here; the transaction stays open until the caller answers it by its tid.
  call_event(EXOSIP_CALL_REINVITE, *call, dialog->did, tr, nullptr);
  return OSIP_SUCCESS;
}

void push_ack_event(Call& call, CallDialog& dialog, osip_message_t* ack) {
  eXosip_event_t* event = event_new(EXOSIP_CALL_ACK, nullptr);
  if (event == nullptr) return;
  event->cid = call.cid;
  event->did = dialog.did;
  // The ACK of a 2xx has no transaction of its own, so the event carries the tid of the INVITE
  // that was answered.
  event->tid = dialog.last_2xx_tid;
  event->external_reference = call.reference;
  if (dialog.answered_request != nullptr) osip_message_clone(dialog.answered_request, &event->request);
  osip_message_clone(ack, &event->ack);
  event_queue_push(event);
}

// The server INVITE transaction of call that a CANCEL names (RFC 3261 9.2).
osip_transaction_t* invite_cancelled_by(Call& call, osip_message_t* cancel, int* did) {
  for (const auto& ct : call.transactions) {
    if (ct.kind != CallRequest::incoming) continue;
    osip_transaction_t* tr = transaction_find(ct.tid);
    if (tr == nullptr || tr->ctx_type != IST || tr->orig_request == nullptr) continue;
    osip_message_t* invite = tr->orig_request;
    // A CANCEL repeats the Call-ID, From tag, CSeq number and top Via branch of its INVITE; all
    // four must agree. The CSeq number alone would not do, as different calls may use the same
    // one.
    if (same_call_id(invite, cancel) && tag_of(invite->from) == tag_of(cancel->from) &&
        cseq_number(invite) == cseq_number(cancel) && same_branch(invite, cancel)) {
      *did = ct.did;
      return tr;
    }
  }
  return nullptr;
}

void on_bye(Call& call, CallDialog& dialog, osip_transaction_t* tr) {
  // Lets call_prune release the dialog once no request of ours is live in it. The next line stops
  // the 2xx retransmissions, as a peer that has hung up will send no ACK.
  dialog.closing = true;
  dialog.awaiting_ack = false;
  // The BYE is already tracked in this dialog, so it is left out by tid; otherwise it would get
  // 487 instead of its 200.
  call_answer_pending(call, dialog, tr->transactionid);
  answer_in_dialog(call, &dialog, tr->transactionid, 200);
  call_event(EXOSIP_CALL_CLOSED, call, dialog.did, tr, nullptr);
}

}  // namespace

// RFC 3261 15.1.2: requests of the peer still unanswered when its dialog ends get 487 (the
// caller may never answer some methods, and their transactions would keep the call alive).
void call_answer_pending(Call& call, CallDialog& dialog, int except_tid) {
  // The ids are collected first, so sending answers can't disturb the loop over call.transactions.
  // With an INFO at tid 12 and the BYE at 15 left out, only 12 gets 487.
  std::vector<int> pending;
  for (const auto& ct : call.transactions) {
    if (ct.kind == CallRequest::incoming && ct.did == dialog.did && ct.tid != except_tid &&
        server_transaction_unanswered(transaction_find(ct.tid))) {
      pending.push_back(ct.tid);
    }
  }
  for (const int tid : pending) answer_in_dialog(call, &dialog, tid, 487);
}

// Owns answer from the start: it is freed on failure and otherwise passed on to the transaction,
// so the caller must not touch it afterwards.
int call_send_answer_on(Call& call, int tid, osip_message_t* answer) {
  osip_transaction_t* tr = transaction_find(tid);
  if (tr == nullptr || answer == nullptr || !server_transaction_open(tr)) {
    osip_message_free(answer);
    // Tells an unknown transaction from one that already has its final answer.
    return tr == nullptr || answer == nullptr ? OSIP_NOTFOUND : OSIP_WRONG_STATE;
  }
  const int status = answer->status_code;
  if (tr->ctx_type == IST) {
    CallTransaction* ct = nullptr;
    call_find_by_transaction(tid, &ct);
    CallDialog* dialog = ct ? call_dialog_find(call, ct->did) : nullptr;
    // Done before the answer is handed over, since the stored 2xx is cloned from it. The dialog
    // has to repeat the 2xx itself: RFC 3261 leaves that to the layer above the server
    // transaction.
    if (status >= 200 && status < 300 && dialog != nullptr) {
      osip_dialog_set_state(dialog->od, DIALOG_CONFIRMED);
      call_dialog_start_2xx(*dialog, answer, tr->orig_request, tid);
    }
    // Only the initial INVITE counts. After a refusal such as 486 this flag is what lets the
    // unconfirmed dialog, and then the call, be released; a refused re-INVITE leaves it unchanged.
    if (tid == call.invite_tid && status >= 200) call.final_seen = true;
  }
  return transaction_send_answer(tid, answer);
}

int call_on_new_invite(osip_transaction_t* tr, osip_message_t* invite) {
  // A To tag means the INVITE belongs to an existing dialog. Without one it is either a repeat of
  // a known call or a new call.
  if (!tag_of(invite->to).empty()) return on_reinvite(tr, invite);
  if (Call* repeated = call_repeated_by(invite)) {
    absorb_repeated_invite(*repeated, tr, invite);
    return OSIP_SUCCESS;
  }
  auto call = std::make_unique<Call>();
  auto dialog = std::make_unique<CallDialog>();
  // Built before the call gets an id or a place in the list, so a failure leaves nothing behind.
  int err = dialog_create_as_uas(*dialog, invite);
  if (err != OSIP_SUCCESS) return err;
  call->cid = call_next_id();
  call->incoming = true;
  osip_message_clone(invite, &call->invite);
  call->invite_tid = tr->transactionid;
  transaction_set_owner(tr, Owner::call, call->cid);
  call_track(*call, tr->transactionid, CallRequest::incoming, dialog->did);
  // Read before the move below, which leaves dialog empty.
  const int did = dialog->did;
  call->dialogs.push_back(std::move(dialog));
  calls_list().push_back(std::move(call));
  // call is empty after the move, so the placed object is reached through the list. It must be
  // there before anything is sent or reported, as lookups by tid search the list.
  Call& placed = *calls_list().back();
  if (options().dont_send_101 == 0) answer_in_dialog(placed, placed.dialogs.front().get(), tr->transactionid, 101);
  call_event(EXOSIP_CALL_INVITE, placed, did, tr, nullptr);
  return OSIP_SUCCESS;
}

void calls_refuse_unanswered() {
  for (const auto& call : calls_list()) {
    if (!call->incoming) continue;
    const osip_transaction_t* tr = transaction_find(call->invite_tid);
    // Only calls still without a final answer are refused with 503; an answered one is left as it
    // is.
    if (tr != nullptr && (tr->state == IST_PRE_PROCEEDING || tr->state == IST_PROCEEDING)) {
      eXosip_call_send_answer(call->invite_tid, 503, nullptr);
    }
  }
}

int call_on_cancel(osip_transaction_t* tr, osip_message_t* cancel) {
  for (auto& each : calls_list()) {
    Call& call = *each;
    int did = 0;
    osip_transaction_t* invite_tr = invite_cancelled_by(call, cancel, &did);
    if (invite_tr == nullptr) continue;
    transaction_set_owner(tr, Owner::call, call.cid);
    call_track(call, tr->transactionid, CallRequest::incoming, did);
    CallDialog* dialog = call_dialog_find(call, did);
    // The CANCEL gets its own 200 in either case, even when it comes too late to stop the INVITE.
    answer_in_dialog(call, dialog, tr->transactionid, 200);
    if (!server_transaction_open(invite_tr)) return OSIP_SUCCESS;  // answered already: too late
    answer_in_dialog(call, dialog, invite_tr->transactionid, 487);
    // Only a cancelled initial INVITE is reported. A cancelled re-INVITE gets its 487 quietly and
    // the established dialog goes on.
    if (invite_tr->transactionid == call.invite_tid) {
      call_event(EXOSIP_CALL_CANCELLED, call, did, invite_tr, nullptr);
    }
    return OSIP_SUCCESS;
  }
  return OSIP_NOTFOUND;
}

int call_on_ack(osip_message_t* ack, const char*, int) {
  CallDialog* dialog = nullptr;
  Call* call = call_of_dialog_request(ack, &dialog);
  if (call == nullptr) return OSIP_NOTFOUND;
  // Drops a repeated ACK and one for an older INVITE. awaiting_ack is tested first because it is
  // set only together with last_2xx, which the CSeq comparison needs.
  if (!dialog->awaiting_ack || cseq_number(ack) != cseq_number(dialog->last_2xx)) return OSIP_SUCCESS;
  dialog->awaiting_ack = false;
  push_ack_event(*call, *dialog, ack);
  // RFC 3261 forbids the called side to send BYE before the ACK or the time-out, so a hang-up
  // asked for earlier is carried out here. awaiting_ack must be false by now.
  if (dialog->bye_when_acked) call_send_bye(*call, *dialog);
  return OSIP_SUCCESS;
}

int call_on_request_in_dialog(osip_transaction_t* tr, osip_message_t* request) {
  CallDialog* dialog = nullptr;
  Call* call = call_of_dialog_request(request, &dialog);
  if (call == nullptr) return OSIP_NOTFOUND;
  transaction_set_owner(tr, Owner::call, call->cid);
  // Tracked before any answer or event, so the caller can find the request by tid and on_bye can
  // leave its own transaction out.
  call_track(*call, tr->transactionid, CallRequest::incoming, dialog->did);
  if (!dialog_accept_remote_request(*dialog, request)) {
    answer_plainly(tr, 500);
    return OSIP_SUCCESS;
  }
  if (MSG_IS_BYE(request)) {
    on_bye(*call, *dialog, tr);
    return OSIP_SUCCESS;
  }
  // Kept on the dialog, so it outlasts the REFER's transaction; a later REFER overwrites it.
  if (MSG_IS_REFER(request)) dialog->refer_to = header_value(request, "Refer-To");
  call_event(EXOSIP_CALL_MESSAGE_NEW, *call, dialog->did, tr, nullptr);
  return OSIP_SUCCESS;
}

}  // namespace exosip

using namespace exosip;

extern "C" {

int eXosip_call_build_answer(int tid, int status, osip_message_t** answer) {
  // Cleared first, so the caller finds null there when the transaction is unknown or is one of our
  // own requests.
  if (answer != nullptr) *answer = nullptr;
  CallTransaction* ct = nullptr;
  Call* call = call_find_by_transaction(tid, &ct);
  if (call == nullptr || ct->kind != CallRequest::incoming) return OSIP_NOTFOUND;
  return dialog_build_answer(call_dialog_find(*call, ct->did), tid, status, answer);
}

// Takes over answer whatever the result, so it is freed here when tid names no request of the
// peer.
int eXosip_call_send_answer(int tid, int status, osip_message_t* answer) {
  CallTransaction* ct = nullptr;
  Call* call = call_find_by_transaction(tid, &ct);
  if (call == nullptr || ct->kind != CallRequest::incoming) {
    osip_message_free(answer);
    return OSIP_NOTFOUND;
  }
  // Without an answer a plain one is built for status; with one, status is not used and the code
  // in the message counts.
  if (answer == nullptr) {
    const int err = eXosip_call_build_answer(tid, status, &answer);
    if (err != OSIP_SUCCESS) return err;
  }
  return call_send_answer_on(*call, tid, answer);
}

}  // extern "C"
