#pragma once
// INVITE dialogs: the call record (cid), its dialogs (did) and the transactions (tid) that
// belong to it. Shared by the files that place, answer, modify and end calls; everything is
// used under the stack lock.
#include <memory>
#include <string>
#include <vector>

#include "dialog.h"

namespace exosip {

enum class CallRequest {
  invite,     // our initial INVITE (ICT)
  reinvite,   // our INVITE within a dialog (ICT)
  cancel,     // our CANCEL (NICT)
  bye,        // our BYE (NICT)
  other,      // any other request of ours within a dialog (NICT)
  incoming,   // a request the peer sent (IST or NIST)
};

struct CallTransaction {
  int tid = 0;
  CallRequest kind = CallRequest::other;
  int did = 0;
};

struct CallDialog : Dialog {
  CallDialog() = default;
  CallDialog(const CallDialog&) = delete;
  CallDialog& operator=(const CallDialog&) = delete;
  ~CallDialog();

  // Our last 2xx to an INVITE: it goes again until the ACK comes (RFC 3261 13.3.1.4), and
  // answers a retransmitted INVITE after that.
  osip_message_t* last_2xx = nullptr;
  bool awaiting_ack = false;
  int last_2xx_tid = 0;
  osip_message_t* answered_request = nullptr;  // the INVITE that 2xx answers, for the ACK event
  int64_t retransmit_at_ms = 0;
  int64_t retransmit_interval_ms = 0;
  int64_t give_up_at_ms = 0;
  bool bye_when_acked = false;  // ended by the caller while the 2xx waited for its ACK

  // Our INVITE was answered 2xx: the ACK the caller builds, kept to answer 2xx retransmissions.
  osip_message_t* answered_invite = nullptr;  // credentials and CSeq of the ACK
  osip_message_t* last_ack = nullptr;

  std::string refer_to;  // Refer-To of the last REFER received
};

struct Call {
  Call() = default;
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
  ~Call();

  int cid = 0;
  bool incoming = false;
  void* reference = nullptr;

  // The initial INVITE: ours as last sent (CANCEL and retries are built from it), or the peer's.
  osip_message_t* invite = nullptr;
  int invite_tid = 0;
  bool provisional_seen = false;  // a 1xx came: a CANCEL may go
  bool final_seen = false;        // the initial INVITE has its final answer
  bool terminating = false;       // ended by the caller before the final answer
  bool cancel_sent = false;
  int retries = 0;                // challenged, redirected or 422 re-sends
  // The credentials that answered a challenge of this call: its BYE may be challenged after
  // the caller has cleared the stack's list.
  std::shared_ptr<SavedCredentials> credentials;

  std::vector<std::unique_ptr<CallDialog>> dialogs;
  std::vector<CallTransaction> transactions;
};

// The calls of the stack.
std::vector<std::unique_ptr<Call>>& calls_list();
int call_next_id();
Call* call_find(int cid);
Call* call_find_by_dialog(int did, CallDialog** dialog);
Call* call_find_by_transaction(int tid, CallTransaction** transaction);
CallDialog* call_dialog_find(Call& call, int did);
CallDialog* call_dialog_matching_answer(Call& call, osip_message_t* answer);
void call_track(Call& call, int tid, CallRequest kind, int did);

// Events of a call: tr may be NULL; answer may be NULL.
void call_event(eXosip_event_type_t type, Call& call, int did, osip_transaction_t* tr,
                const osip_message_t* answer);

// Our 2xx to an INVITE left: it goes again until the ACK comes.
void call_dialog_start_2xx(CallDialog& dialog, osip_message_t* answer, osip_message_t* invite, int tid);

// Requests within a dialog of a call, by the stack itself.
int call_send_in_dialog(Call& call, CallDialog& dialog, osip_message_t* request, CallRequest kind);
// Ends a confirmed dialog: BYE, after the ACK of our 2xx when it is still awaited, and after
// our own ACK when the caller has not sent it yet.
int call_send_bye(Call& call, CallDialog& dialog);
// Answer (taken over) on server transaction tid of call; 2xx to an INVITE start retransmissions.
int call_send_answer_on(Call& call, int tid, osip_message_t* answer);
// Requests of the peer in dialog still unanswered (but except_tid) get 487: the dialog ends.
void call_answer_pending(Call& call, CallDialog& dialog, int except_tid = 0);
// Our INVITE is over, the call will not be answered: CANCEL when a 1xx came (else on the first).
int call_cancel(Call& call);
// ACK of the 2xx that answered our INVITE in dialog (sent and kept for retransmitted 2xx).
int call_ack_build(CallDialog& dialog, osip_message_t** ack);
int call_ack_send(CallDialog& dialog, osip_message_t* ack);

// Answers of client transactions of calls and their time-outs.
void call_on_invite_answer(Call& call, CallTransaction& ct, osip_transaction_t* tr, osip_message_t* answer);
void call_on_invite_failure(Call& call, CallTransaction& ct, osip_transaction_t* tr);
void call_on_request_answer(Call& call, CallTransaction& ct, osip_transaction_t* tr, osip_message_t* answer);
void call_on_request_failure(Call& call, CallTransaction& ct, osip_transaction_t* tr);

// The 2xx of our answers, retransmitted until the ACK; calls released when nothing is left.
void calls_run_due();
int64_t calls_next_due_ms();
// What the stack does for a call event when asked (challenge, 3xx, 422).
int call_default_action(eXosip_event_t* je);

}  // namespace exosip
