// Requests of ours within a call's dialogs: re-INVITE, INFO, OPTIONS, UPDATE, MESSAGE, REFER
// and its NOTIFY, BYE and the ACK of a 2xx; their answers; finding a call by Replaces.
#include <cstring>

#include "call.h"

namespace exosip {
namespace {

// Builds, sends and follows requests inside a call's dialogs. The eXosip_call_build functions
// return an unsent message; eXosip_call_send_request takes it over, and call_send_in_dialog starts
// its transaction and records its kind. That kind later decides whether a result is hidden,
// retried with credentials, reported, or ends the dialog. Once a dialog is marked closing,
// eXosip_call_send_request refuses it. The table is indexed by status class: 486 gives 486 / 100 -
// 1 = 3, a request failure.
const eXosip_event_type_t kRequestEvents[6] = {
    EXOSIP_CALL_MESSAGE_PROCEEDING,     EXOSIP_CALL_MESSAGE_ANSWERED,      EXOSIP_CALL_MESSAGE_REDIRECTED,
    EXOSIP_CALL_MESSAGE_REQUESTFAILURE, EXOSIP_CALL_MESSAGE_SERVERFAILURE, EXOSIP_CALL_MESSAGE_GLOBALFAILURE};

const char* subscription_state_text(int state) {
  switch (state) {
    case EXOSIP_SUBCRSTATE_PENDING: return "pending";
    case EXOSIP_SUBCRSTATE_ACTIVE: return "active";
    case EXOSIP_SUBCRSTATE_TERMINATED: return "terminated;reason=noresource";
    default: return nullptr;
  }
}

// The stack answers a challenge to its own BYE when it holds credentials for the realm.
bool bye_retried_with_credentials(Call& call, CallTransaction& ct, osip_transaction_t* tr, osip_message_t* answer) {
  // The limit of 5 is counted per call and stops a peer that keeps challenging from causing
  // endless BYEs. False makes the caller report the challenge as an ordinary answer.
  CallDialog* dialog = call_dialog_find(call, ct.did);
  if (dialog == nullptr || call.retries >= 5) return false;
  osip_message_t* retry = request_with_credentials(dialog, tr->orig_request, answer, call.credentials.get());
  if (retry == nullptr) return false;
  ++call.retries;
  return call_send_in_dialog(call, *dialog, retry, CallRequest::bye) > 0;
}

// The closing check keeps a late failure of another request from reporting a dialog whose BYE is
// already out.
void dialog_lost(Call& call, int did) {
  CallDialog* dialog = call_dialog_find(call, did);
  if (dialog == nullptr || dialog->closing) return;
  call_event(EXOSIP_CALL_CLOSED, call, did, nullptr, nullptr);
  call_send_bye(call, *dialog);
}

// An UPDATE may be built in an early dialog, but a re-INVITE needs a confirmed one. On nullptr,
// *err tells an unknown id from a wrong state.
CallDialog* dialog_for_request(int did, const char* method, Call** call, int* err) {
  CallDialog* dialog = nullptr;
  *call = call_find_by_dialog(did, &dialog);
  *err = OSIP_SUCCESS;
  if (*call == nullptr) {
    *err = OSIP_NOTFOUND;
  } else if (dialog->closing || (strcmp(method, "INVITE") == 0 && !dialog->confirmed())) {
    *err = OSIP_WRONG_STATE;
  }
  return *err == OSIP_SUCCESS ? dialog : nullptr;
}

// In ";to-tag=7;from-tag=9" the key ";to-tag" matches at 0, end_of_name is 7 and stop is 9, so the
// value is "7". A name without "=" is found with an empty value, as early-only is.
bool replaces_param(const std::string& params, const char* name, std::string* value) {
  const std::string key = std::string(";") + name;
  size_t at = 0;
  while ((at = params.find(key, at)) != std::string::npos) {
    const size_t end_of_name = at + key.size();
    if (end_of_name == params.size() || params[end_of_name] == ';') {
      value->clear();
      return true;
    }
    if (params[end_of_name] == '=') {
      const size_t stop = params.find(';', end_of_name);
      *value = params.substr(end_of_name + 1, stop == std::string::npos ? std::string::npos : stop - end_of_name - 1);
      return true;
    }
    // The key was only the start of a longer name, as in ";to-tagged=1", so the search goes on
    // behind it.
    at = end_of_name;
  }
  return false;
}

}  // namespace

// Takes over request. The kind and dialog id tracked here steer the answer and failure handlers. A
// BYE built by the application also marks the dialog closing, but only once its transaction has
// started.
int call_send_in_dialog(Call& call, CallDialog& dialog, osip_message_t* request, CallRequest kind) {
  const int tid = transaction_start_client(request, Owner::call, call.cid);
  if (tid > 0) call_track(call, tid, kind, dialog.did);
  if (tid > 0 && kind == CallRequest::bye) dialog.closing = true;
  return tid;
}

int call_send_bye(Call& call, CallDialog& dialog) {
  if (dialog.awaiting_ack) {
    // RFC 3261 15: the callee waits for the ACK of its 2xx before its BYE.
    dialog.bye_when_acked = true;
    return OSIP_SUCCESS;
  }
  // The 2xx to our INVITE has no ACK yet. It goes out before the BYE, or the peer would keep
  // repeating its 2xx.
  if (dialog.answered_invite != nullptr && dialog.last_ack == nullptr) {
    osip_message_t* ack = nullptr;
    if (call_ack_build(dialog, &ack) == OSIP_SUCCESS) call_ack_send(dialog, ack);
  }
  osip_message_t* bye = nullptr;
  int err = dialog_build_request(dialog, "BYE", &bye);
  if (err != OSIP_SUCCESS) return err;
  // Set only after the BYE could be built, so a build failure leaves the dialog open, and before
  // the calls below, so they already see it as ending.
  dialog.closing = true;
  call_answer_pending(call, dialog);
  const int tid = call_send_in_dialog(call, dialog, bye, CallRequest::bye);
  return tid > 0 ? OSIP_SUCCESS : tid;
}

// The INVITE that got the 2xx supplies the CSeq number and the credentials. If it had CSeq 5, the
// ACK has 5 too, even when later requests have used higher numbers.
int call_ack_build(CallDialog& dialog, osip_message_t** ack) {
  if (ack == nullptr) return OSIP_BADPARAMETER;
  *ack = nullptr;
  if (dialog.answered_invite == nullptr) return OSIP_WRONG_STATE;
  int err = dialog_build_request(dialog, "ACK", ack, cseq_number(dialog.answered_invite));
  if (err != OSIP_SUCCESS) return err;
  // RFC 3261 13.2.2.4: the ACK carries the credentials of its INVITE.
  osip_list_clone(&dialog.answered_invite->authorizations, &(*ack)->authorizations,
                  (int (*)(void*, void**))osip_authorization_clone);
  osip_list_clone(&dialog.answered_invite->proxy_authorizations, &(*ack)->proxy_authorizations,
                  (int (*)(void*, void**))osip_authorization_clone);
  osip_message_force_update(*ack);
  return OSIP_SUCCESS;
}

// Takes over ack and keeps it in the dialog even when sending failed. A set last_ack also tells
// call_send_bye that no ACK is due before the BYE.
int call_ack_send(CallDialog& dialog, osip_message_t* ack) {
  const int err = message_send_without_transaction(ack);
  if (dialog.last_ack != nullptr) osip_message_free(dialog.last_ack);
  dialog.last_ack = ack;
  return err < 0 ? err : OSIP_SUCCESS;
}

// A CANCEL's answer is dropped, and a challenged BYE is reported only when its retry could not be
// sent. The event comes before any closing: a 481 to an INFO gives a request failure, then call
// closed, then our BYE. A 481 to a re-INVITE is only reported.
void call_on_request_answer(Call& call, CallTransaction& ct, osip_transaction_t* tr, osip_message_t* answer) {
  const int status = answer->status_code;
  if (ct.kind == CallRequest::cancel) return;
  if (ct.kind == CallRequest::bye && (status == 401 || status == 407) &&
      bye_retried_with_credentials(call, ct, tr, answer)) {
    return;
  }
  call_event(event_for_status(kRequestEvents, status), call, ct.did, tr, answer);
  // RFC 3261 12.2.1.2: the dialog is gone at the peer.
  if (ct.kind == CallRequest::other && (status == 481 || status == 408)) dialog_lost(call, ct.did);
}

// No answer exists to pass on, so the event carries none. For kind other, silence ends the dialog
// just as a 408 does.
void call_on_request_failure(Call& call, CallTransaction& ct, osip_transaction_t* tr) {
  if (ct.kind == CallRequest::cancel) return;
  call_event(EXOSIP_CALL_MESSAGE_REQUESTFAILURE, call, ct.did, tr, nullptr);
  if (ct.kind == CallRequest::other) dialog_lost(call, ct.did);
}

}  // namespace exosip

using namespace exosip;

extern "C" {

// Only builds: the caller still has to send the result. *request is cleared first, so it is null
// after a failed check.
int eXosip_call_build_request(int did, const char* method, osip_message_t** request) {
  if (request != nullptr) *request = nullptr;
  if (method == nullptr || request == nullptr) return OSIP_BADPARAMETER;
  Call* call = nullptr;
  int err = OSIP_SUCCESS;
  CallDialog* dialog = dialog_for_request(did, method, &call, &err);
  if (dialog == nullptr) return err;
  if (strcmp(method, "INVITE") == 0) {
    for (const auto& ct : call->transactions) {
      // A live id is known to transaction_find, so the dereference on the right is valid. Both our
      // own re-INVITE and one from the peer block a new one, even when completed, until the
      // transaction terminates.
      const bool busy = ct.did == did && transaction_alive(ct.tid) &&
                        (ct.kind == CallRequest::reinvite || transaction_find(ct.tid)->ctx_type == IST);
      if (busy) return OSIP_WRONG_STATE;  // one INVITE at a time within a dialog
    }
  }
  return dialog_build_request(*dialog, method, request);
}

int eXosip_call_build_info(int did, osip_message_t** request) {
  return eXosip_call_build_request(did, "INFO", request);
}

int eXosip_call_build_options(int did, osip_message_t** request) {
  return eXosip_call_build_request(did, "OPTIONS", request);
}

int eXosip_call_build_update(int did, osip_message_t** request) {
  return eXosip_call_build_request(did, "UPDATE", request);
}

int eXosip_call_build_refer(int did, const char* refer_to, osip_message_t** request) {
  // A line break in the target would end the Refer-To header and turn the rest into further header
  // lines.
  if (refer_to == nullptr || refer_to[0] == '\0' || strpbrk(refer_to, "\r\n") != nullptr) return OSIP_BADPARAMETER;
  int err = eXosip_call_build_request(did, "REFER", request);
  if (err == OSIP_SUCCESS) osip_message_set_header(*request, "Refer-To", refer_to);
  return err;
}

int eXosip_call_build_notify(int did, int subscription_status, osip_message_t** request) {
  const char* state = subscription_state_text(subscription_status);
  if (state == nullptr) return OSIP_BADPARAMETER;
  int err = eXosip_call_build_request(did, "NOTIFY", request);
  if (err == OSIP_SUCCESS) osip_message_set_header(*request, "Subscription-State", state);
  return err;
}

int eXosip_call_send_request(int did, osip_message_t* request) {
  CallDialog* dialog = nullptr;
  Call* call = call_find_by_dialog(did, &dialog);
  // The call is tested first because dialog is only usable when one was found. The message is
  // taken over even on error, hence the free.
  if (call == nullptr || request == nullptr || !MSG_IS_REQUEST(request) || dialog->closing) {
    osip_message_free(request);
    return call == nullptr ? OSIP_NOTFOUND : OSIP_BADPARAMETER;
  }
  const CallRequest kind = MSG_IS_INVITE(request) ? CallRequest::reinvite
                           : MSG_IS_BYE(request)  ? CallRequest::bye
                                                  : CallRequest::other;
  return call_send_in_dialog(*call, *dialog, request, kind);
}

int eXosip_call_build_ack(int did, osip_message_t** ack) {
  CallDialog* dialog = nullptr;
  if (call_find_by_dialog(did, &dialog) == nullptr) return OSIP_NOTFOUND;
  return call_ack_build(*dialog, ack);
}

int eXosip_call_send_ack(int did, osip_message_t* ack) {
  CallDialog* dialog = nullptr;
  if (call_find_by_dialog(did, &dialog) == nullptr) {
    osip_message_free(ack);
    return OSIP_NOTFOUND;
  }
  if (ack == nullptr) {
    const int err = call_ack_build(*dialog, &ack);
    if (err != OSIP_SUCCESS) return err;
  }
  return call_ack_send(*dialog, ack);
}

// RFC 3891: "call-id;to-tag=...;from-tag=..." names a dialog by our local and remote tags.
int eXosip_call_find_by_replaces(char* replaces_str) {
  if (replaces_str == nullptr) return OSIP_BADPARAMETER;
  const std::string text = replaces_str;
  const size_t semicolon = text.find(';');
  if (semicolon == std::string::npos || semicolon == 0) return OSIP_SYNTAXERROR;
  const std::string call_id = text.substr(0, semicolon);
  // The leading semicolon stays because replaces_param searches for it with the name.
  // "abc;to-tag=7;from-tag=9" is cut at index 3.
  const std::string params = text.substr(semicolon);
  std::string to_tag, from_tag, unused;
  if (!replaces_param(params, "to-tag", &to_tag) || !replaces_param(params, "from-tag", &from_tag)) {
    return OSIP_SYNTAXERROR;
  }
  const bool early_only = replaces_param(params, "early-only", &unused);
  for (auto& call : calls_list()) {
    for (auto& dialog : call->dialogs) {
      osip_dialog_t* od = dialog->od;
      if (od == nullptr || dialog->closing || od->call_id == nullptr || call_id != od->call_id) continue;
      if (od->local_tag == nullptr || od->remote_tag == nullptr || to_tag != od->local_tag ||
          from_tag != od->remote_tag) {
        continue;
      }
      // Call-ID and both tags have already matched here, so a confirmed dialog is refused outright
      // instead of searching on.
      if (early_only && dialog->confirmed()) return OSIP_WRONG_STATE;
      return call->cid;
    }
  }
  return OSIP_NOTFOUND;
}

int eXosip_call_get_referto(int did, char* refer_to, size_t refer_to_len) {
  CallDialog* dialog = nullptr;
  if (refer_to == nullptr || refer_to_len == 0) return OSIP_BADPARAMETER;
  if (call_find_by_dialog(did, &dialog) == nullptr || dialog->refer_to.empty()) return OSIP_NOTFOUND;
  // The terminator needs its own byte: a target of 20 characters needs a buffer of 21. A smaller
  // buffer is left untouched.
  if (dialog->refer_to.size() >= refer_to_len) return OSIP_NOMEM;
  memcpy(refer_to, dialog->refer_to.c_str(), dialog->refer_to.size() + 1);
  return OSIP_SUCCESS;
}

}  // extern "C"
