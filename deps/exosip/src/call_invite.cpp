// Placing a call: the initial INVITE, the answers to our INVITEs (dialogs and events), CANCEL,
// ending a call, and the stack's own retries (challenge, 3xx, 422).
#include <cstring>

#include "call.h"

namespace exosip {
namespace {

// Re-sends of one INVITE after challenges, redirections and 422 before the stack gives up.
constexpr int kMaxRetries = 5;

// One event per status class, from 1xx to 6xx in that order, handed to event_for_status together
// with the status.
const eXosip_event_type_t kInviteEvents[6] = {
    EXOSIP_CALL_RINGING,        EXOSIP_CALL_ANSWERED,      EXOSIP_CALL_REDIRECTED,
    EXOSIP_CALL_REQUESTFAILURE, EXOSIP_CALL_SERVERFAILURE, EXOSIP_CALL_GLOBALFAILURE};

bool has_to_tag(const osip_message_t* message) { return !tag_of(message->to).empty(); }

// RFC 3261 9.1: same request URI, Call-ID, From, To, CSeq number and top Via as the INVITE.
int cancel_build(const osip_message_t* invite, osip_message_t** out) {
  osip_message_t* cancel = nullptr;
  if (osip_message_init(&cancel) != 0) return OSIP_NOMEM;
  osip_message_set_method(cancel, osip_strdup("CANCEL"));
  osip_message_set_version(cancel, osip_strdup("SIP/2.0"));
  osip_via_t* via = nullptr;
  osip_message_get_via(invite, 0, &via);
  osip_via_t* via_copy = nullptr;
  int err = (via == nullptr) ? OSIP_SYNTAXERROR : osip_via_clone(via, &via_copy);
  if (err == 0) osip_list_add(&cancel->vias, via_copy, -1);
  if (err == 0) err = osip_uri_clone(invite->req_uri, &cancel->req_uri);
  if (err == 0) err = osip_from_clone(invite->from, &cancel->from);
  if (err == 0) err = osip_to_clone(invite->to, &cancel->to);
  if (err == 0) err = osip_call_id_clone(invite->call_id, &cancel->call_id);
  if (err == 0) err = osip_cseq_clone(invite->cseq, &cancel->cseq);
  if (err == 0) {
    // Only the method changes and the number stays: "20 INVITE" becomes "20 CANCEL", which is how
    // the peer finds the INVITE.
    osip_free(cancel->cseq->method);
    cancel->cseq->method = osip_strdup("CANCEL");
    // The CANCEL has to take the same route as the INVITE, so its Route headers are copied as
    // well.
    err = osip_list_clone(&invite->routes, &cancel->routes, (int (*)(void*, void**))osip_route_clone);
  }
  // Each step above is skipped once one has failed, so the half-built message is freed here once
  // and *out stays untouched.
  if (err != 0) {
    osip_message_free(cancel);
    return OSIP_SYNTAXERROR;
  }
  osip_message_set_max_forwards(cancel, "70");
  if (!stack().user_agent.empty()) osip_message_set_user_agent(cancel, stack().user_agent.c_str());
  *out = cancel;
  return OSIP_SUCCESS;
}

// A 2xx needs its ACK even when the call is unwanted, and the ACK goes first because call_send_bye
// waits for it.
void ack_and_bye(Call& call, CallDialog& dialog) {
  osip_message_t* ack = nullptr;
  if (call_ack_build(dialog, &ack) == OSIP_SUCCESS) call_ack_send(dialog, ack);
  call_send_bye(call, dialog);
}

// A re-INVITE finds its dialog by did. An answer to the initial INVITE is matched by its tags, and
// a new To tag creates a dialog, so ringing from two forks gives two dialogs. Without a To tag, as
// in a plain 100, the result may be null.
CallDialog* dialog_for_answer(Call& call, const CallTransaction& ct, osip_message_t* answer) {
  if (ct.kind == CallRequest::reinvite) return call_dialog_find(call, ct.did);
  CallDialog* dialog = call_dialog_matching_answer(call, answer);
  if (dialog != nullptr || !has_to_tag(answer)) return dialog;
  auto created = std::make_unique<CallDialog>();
  if (dialog_create_as_uac(*created, answer) != OSIP_SUCCESS) return nullptr;
  call.dialogs.push_back(std::move(created));
  return call.dialogs.back().get();
}

void on_provisional(Call& call, CallTransaction& ct, osip_transaction_t* tr, osip_message_t* answer) {
  if (ct.kind != CallRequest::invite) return;  // a re-INVITE's 1xx changes nothing
  CallDialog* dialog = dialog_for_answer(call, ct, answer);
  // Must be set before call_cancel runs below, which sends nothing until a 1xx has been seen.
  call.provisional_seen = true;
  if (call.terminating) {
    // The caller gave up before this first 1xx, so the CANCEL that had to wait goes now, and no
    // ringing event is raised.
    if (!call.cancel_sent) call_cancel(call);
    return;
  }
  const eXosip_event_type_t type = answer->status_code == 100 ? EXOSIP_CALL_PROCEEDING : EXOSIP_CALL_RINGING;
  call_event(type, call, dialog ? dialog->did : 0, tr, answer);
}

// Dialogs that are closing do not count, so a second fork may still become the call when the first
// has already been ended.
bool other_dialog_confirmed(const Call& call, const CallDialog& dialog) {
  for (const auto& other : call.dialogs) {
    if (other.get() != &dialog && other->confirmed() && !other->closing) return true;
  }
  return false;
}

void on_success(Call& call, CallTransaction& ct, osip_transaction_t* tr, osip_message_t* answer) {
  CallDialog* dialog = dialog_for_answer(call, ct, answer);
  if (dialog == nullptr) return;
  // answered_invite holds the INVITE whose 2xx was handled last; the same CSeq number means the
  // same 2xx again, which must not raise another event.
  if (dialog->answered_invite != nullptr && cseq_number(dialog->answered_invite) == cseq_number(answer)) {
    // The same 2xx again: our ACK was lost (or is not sent yet).
    if (dialog->last_ack != nullptr) message_send_without_transaction(dialog->last_ack);
    return;
  }
  // Only the 2xx that confirms the dialog sets its route set; the 2xx of a re-INVITE in a
  // confirmed dialog leaves it alone.
  if (!dialog->confirmed()) {
    osip_dialog_update_route_set_as_uac(dialog->od, answer);
    osip_dialog_set_state(dialog->od, DIALOG_CONFIRMED);
  }
  // A new 2xx (of a re-INVITE): the ACK of the one before no longer answers anything.
  osip_message_free(dialog->answered_invite);
  // Nulled before the clone, so that a failed copy leaves no pointer to freed memory.
  dialog->answered_invite = nullptr;
  osip_message_clone(tr->orig_request, &dialog->answered_invite);
  osip_message_free(dialog->last_ack);
  dialog->last_ack = nullptr;
  if (ct.kind == CallRequest::invite) {
    call.final_seen = true;
    // Ended meanwhile (a CANCEL crossed this 2xx), or a second 2xx of a forked INVITE.
    if (call.terminating || other_dialog_confirmed(call, *dialog)) {
      ack_and_bye(call, *dialog);
      return;
    }
  }
  call_event(EXOSIP_CALL_ANSWERED, call, dialog->did, tr, answer);
}

void on_failure_answer(Call& call, CallTransaction& ct, osip_transaction_t* tr, osip_message_t* answer) {
  const int status = answer->status_code;
  if (ct.kind == CallRequest::invite) {
    call.final_seen = true;  // its early dialogs end with it
    // The usual case is the 487 that follows our CANCEL: the caller ended the call, so no failure
    // is reported.
    if (call.terminating) return;
  }
  call_event(event_for_status(kInviteEvents, status), call, ct.did, tr, answer);
  // Any other refusal, such as 488, leaves the dialog running with the session it had.
  if (ct.kind == CallRequest::reinvite && (status == 481 || status == 408)) {
    // RFC 3261 14.1: the dialog is gone at the peer.
    CallDialog* dialog = call_dialog_find(call, ct.did);
    // The check keeps a dialog that is already ending from raising this event again. No BYE is
    // sent here, as the peer no longer knows the dialog.
    if (dialog != nullptr && !dialog->closing) {
      call_event(EXOSIP_CALL_CLOSED, call, dialog->did, nullptr, nullptr);
      dialog->closing = true;
    }
  }
}

// Serves both the first send and the retries. call.invite is replaced by the copy of what was
// sent, so a later CANCEL matches the latest INVITE.
int resend_invite(Call& call, osip_message_t* retry) {
  const int tid = transaction_start_keeping_copy(retry, Owner::call, call.cid, &call.invite);
  if (tid < 0) return tid;
  call.invite_tid = tid;
  // These flags describe one INVITE, not the call. With final_seen left over from a 401,
  // call_cancel would do nothing and new early dialogs would be pruned while still ringing.
  call.provisional_seen = call.final_seen = call.cancel_sent = false;
  call_track(call, tid, CallRequest::invite, 0);
  return OSIP_SUCCESS;
}

int retry_initial_invite(Call& call, eXosip_event_t* je) {
  // retries counts up from 0, so five re-sends pass and the sixth is refused. The limit ends loops
  // of challenges or redirects.
  if (call.terminating || call.retries >= kMaxRetries) return OSIP_WRONG_STATE;
  osip_message_t* retry = nullptr;
  int err = request_copy_for_retry(call.invite, &retry);
  if (err != OSIP_SUCCESS) return err;
  const int status = je->response->status_code;
  // A 3xx puts the URI of the first Contact in the request line; 401, 407 and 422 have the copy
  // adjusted to the answer instead. A Contact without a URI, such as "*", cannot be followed.
  if (status < 300 || status >= 400) {
    err = request_adjust_to_answer(retry, je->response);
  } else {
    osip_contact_t* contact = nullptr;
    err = (osip_message_get_contact(je->response, 0, &contact) >= 0 && contact && contact->url)
              ? OSIP_SUCCESS
              : OSIP_NOTFOUND;
    if (err == OSIP_SUCCESS) {
      osip_uri_free(retry->req_uri);
      retry->req_uri = nullptr;
      osip_uri_clone(contact->url, &retry->req_uri);
      // osip caches the text of a parsed message; this makes it write the new request URI out.
      osip_message_force_update(retry);
    }
  }
  if (err != OSIP_SUCCESS) {
    osip_message_free(retry);
    return err;
  }
  ++call.retries;
  if (status == 401 || status == 407) call.credentials = auth_save_credentials();
  return resend_invite(call, retry);
}

int retry_in_dialog(Call& call, eXosip_event_t* je) {
  CallDialog* dialog = call_dialog_find(call, je->did);
  // The count is shared with the retries of the initial INVITE, so a call has five in all.
  if (dialog == nullptr || dialog->closing || call.retries >= kMaxRetries) return OSIP_WRONG_STATE;
  osip_message_t* retry = nullptr;
  int err = request_copy_in_dialog(dialog, je->request, &retry);
  if (err == OSIP_SUCCESS) err = request_adjust_to_answer(retry, je->response);
  if (err != OSIP_SUCCESS) {
    osip_message_free(retry);
    return err;
  }
  ++call.retries;
  call.credentials = auth_save_credentials();
  // The kind must be right: a re-INVITE recorded as other would be missed by invite_pending_in,
  // and dialog_for_answer would not look it up by did.
  const CallRequest kind = MSG_IS_INVITE(retry) ? CallRequest::reinvite
                           : MSG_IS_BYE(retry)  ? CallRequest::bye
                                                : CallRequest::other;
  const int tid = call_send_in_dialog(call, *dialog, retry, kind);
  return tid > 0 ? OSIP_SUCCESS : tid;
}

}  // namespace

// A 2xx of our INVITE after its transaction ended: sent again because our ACK was lost, or
// a later 2xx of a forked INVITE, which the stack ACKs and ends (RFC 3261 13.2.2.4).
int call_on_stray_answer(osip_message_t* answer) {
  if (answer->status_code < 200 || answer->status_code >= 300 || answer->cseq == nullptr ||
      osip_strcasecmp(answer->cseq->method, "INVITE") != 0) {
    return OSIP_NOTFOUND;
  }
  for (auto& call : calls_list()) {
    if (CallDialog* dialog = call_dialog_matching_answer(*call, answer)) {
      // Without an ACK for this CSeq yet, the answer is taken as handled and nothing is sent; the
      // caller's own ACK will answer it.
      if (dialog->last_ack != nullptr && cseq_number(dialog->last_ack) == cseq_number(answer)) {
        message_send_without_transaction(dialog->last_ack);
      }
      return OSIP_SUCCESS;
    }
    // No dialog has these tags, so the 2xx is matched to our INVITE by Call-ID, From tag and CSeq
    // number. Incoming calls are skipped, as their INVITE is the peer's.
    if (call->incoming || !same_call_id(call->invite, answer) || tag_of(call->invite->from) != tag_of(answer->from) ||
        cseq_number(call->invite) != cseq_number(answer)) {
      continue;
    }
    auto forked = std::make_unique<CallDialog>();
    if (dialog_create_as_uac(*forked, answer) != OSIP_SUCCESS) return OSIP_SYNTAXERROR;
    // call_ack_build takes the CSeq and credentials of the ACK from this copy, so it must be there
    // before ack_and_bye.
    osip_message_clone(call->invite, &forked->answered_invite);
    // The call has to own the dialog before the BYE starts, so that the dialog lives until that
    // BYE is done.
    call->dialogs.push_back(std::move(forked));
    ack_and_bye(*call, *call->dialogs.back());
    return OSIP_SUCCESS;
  }
  return OSIP_NOTFOUND;
}

int call_cancel(Call& call) {
  // Set even when nothing can be sent yet. It makes on_provisional send the CANCEL with the first
  // 1xx, and on_success end the call with ACK and BYE if a 2xx comes first.
  call.terminating = true;
  if (!call.provisional_seen || call.cancel_sent || call.final_seen) return OSIP_SUCCESS;
  osip_message_t* cancel = nullptr;
  int err = cancel_build(call.invite, &cancel);
  if (err != OSIP_SUCCESS) return err;
  call.cancel_sent = true;
  const int tid = transaction_start_client(cancel, Owner::call, call.cid);
  if (tid < 0) return tid;
  // Tracked with did 0 because the CANCEL belongs to the call as a whole, not to one early dialog.
  call_track(call, tid, CallRequest::cancel, 0);
  return OSIP_SUCCESS;
}

void call_on_invite_answer(Call& call, CallTransaction& ct, osip_transaction_t* tr, osip_message_t* answer) {
  const int status = answer->status_code;
  if (status < 200) {
    on_provisional(call, ct, tr, answer);
  } else if (status < 300) {
    on_success(call, ct, tr, answer);
  } else {
    on_failure_answer(call, ct, tr, answer);
  }
}

void call_on_invite_failure(Call& call, CallTransaction& ct, osip_transaction_t* tr) {
  if (ct.kind == CallRequest::invite) {
    // With final_seen set, the early dialogs count as finished and calls_run_due can release the
    // call.
    call.final_seen = true;
    if (!call.terminating) call_event(EXOSIP_CALL_NOANSWER, call, 0, tr, nullptr);
    return;
  }
  // RFC 3261 14.1: a re-INVITE without answer ends the dialog.
  call_event(EXOSIP_CALL_NOANSWER, call, ct.did, tr, nullptr);
  CallDialog* dialog = call_dialog_find(call, ct.did);
  if (dialog != nullptr && !dialog->closing) call_send_bye(call, *dialog);
}

int call_default_action(eXosip_event_t* je) {
  Call* call = call_find(je->cid);
  if (call == nullptr) return OSIP_NOTFOUND;
  if (je->response == nullptr || je->request == nullptr) return OSIP_BADPARAMETER;
  const int status = je->response->status_code;
  const bool challenged = status == 401 || status == 407;
  // A To tag in the request means it was sent within a dialog, where only a challenge is retried;
  // a 3xx or 422 there is left to the caller.
  if (has_to_tag(je->request)) return challenged ? retry_in_dialog(*call, je) : OSIP_UNDEFINED_ERROR;
  if (!MSG_IS_INVITE(je->request)) return OSIP_UNDEFINED_ERROR;
  if (challenged || status == 422 || (status >= 300 && status < 400)) return retry_initial_invite(*call, je);
  return OSIP_UNDEFINED_ERROR;
}

}  // namespace exosip

using namespace exosip;

extern "C" {

int eXosip_call_build_initial_invite(osip_message_t** invite, const char* to, const char* from,
                                     const char* route, const char* subject) {
  if (invite == nullptr) return OSIP_BADPARAMETER;
  *invite = nullptr;
  if (!stack().initialised) return OSIP_WRONG_STATE;
  // A line break in the subject would end the header and let the rest pass as further headers, so
  // such text is refused.
  if (subject != nullptr && strpbrk(subject, "\r\n") != nullptr) return OSIP_BADPARAMETER;
  int err = request_build(invite, "INVITE", nullptr, to, from, route);
  if (err != OSIP_SUCCESS) return err;
  if (subject != nullptr && subject[0] != '\0') osip_message_set_subject(*invite, subject);
  request_add_local_contact(*invite);
  return OSIP_SUCCESS;
}

int eXosip_call_send_initial_invite(osip_message_t* invite) {
  if (invite == nullptr || !MSG_IS_INVITE(invite)) {
    // The message is taken over even when it is refused, so the caller must not free it.
    osip_message_free(invite);
    return OSIP_BADPARAMETER;
  }
  auto call = std::make_unique<Call>();
  call->cid = call_next_id();
  const int err = resend_invite(*call, invite);
  // On failure the call was never listed and is destroyed here; its cid is simply not used again.
  if (err != OSIP_SUCCESS) return err;
  const int cid = call->cid;
  calls_list().push_back(std::move(call));
  return cid;
}

int eXosip_call_terminate(int cid, int did) {
  CallDialog* dialog = nullptr;
  Call* call = cid > 0 ? call_find(cid) : call_find_by_dialog(did, &dialog);
  if (call == nullptr) return OSIP_NOTFOUND;
  if (did > 0 && dialog == nullptr) dialog = call_dialog_find(*call, did);
  // Until the final answer there is nothing to send a BYE for, so the whole call is cancelled even
  // if a did was given.
  if (!call->incoming && !call->final_seen) return call_cancel(*call);
  // A call from the peer that is still unanswered is declined with 603 on its INVITE.
  if (call->incoming && !call->final_seen) {
    osip_message_t* decline = nullptr;
    const int err = dialog_build_answer(call->dialogs.empty() ? nullptr : call->dialogs.front().get(),
                                        call->invite_tid, 603, &decline);
    return err == OSIP_SUCCESS ? call_send_answer_on(*call, call->invite_tid, decline) : err;
  }
  int ended = 0;
  for (auto& each : call->dialogs) {
    // With only a cid, each confirmed dialog that is not closing gets a BYE; a did that was found
    // limits this to its dialog.
    if ((dialog != nullptr && each.get() != dialog) || each->closing || !each->confirmed()) continue;
    if (call_send_bye(*call, *each) == OSIP_SUCCESS) ++ended;
  }
  // One BYE accepted is enough for success; OSIP_WRONG_STATE tells the caller that nothing was
  // left to end or no BYE could be sent.
  return ended > 0 ? OSIP_SUCCESS : OSIP_WRONG_STATE;
}

}  // extern "C"
