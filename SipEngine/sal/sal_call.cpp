// The call operations of the signalling layer: INVITE, ringing, answer, decline, re-INVITE,
// hang-up, REFER and its NOTIFY, DTMF by INFO.
#include <cstdio>
#include <cstring>

#include <eXosip2/eXosip.h>

#include "SipEngine/sal/engine_log.h"
#include "SipEngine/sal/media_description.h"
#include "SipEngine/sal/sal.h"
#include "SipEngine/sal/sal_call_sdp.h"
#include "SipEngine/sal/sal_events.h"

namespace {

// Each call operation builds a message with the eXosip stack, fills it from the op and sends it.
// The op's cid, did and tid name the call, the dialog and the transaction to act on;
// sal_call_invite stores the cid, and the other operations read these ids from the op. Media goes
// out either as our own description, when op->offering says that we make the offer, or as the
// stored sdp_answer. Calls into the stack run between eXosip_lock and eXosip_unlock, which some
// helpers leave to their caller. The context's calls list gains an op once its INVITE is sent and
// loses it in leave_calls.
constexpr const char* kAllow = "INVITE, ACK, CANCEL, OPTIONS, BYE, REFER, NOTIFY, MESSAGE, SUBSCRIBE, INFO";
constexpr const char* kReferTrying = "SIP/2.0 100 Trying";

// The old text is freed before the new one is copied, so value must not point into the field being
// replaced. Null clears the field.
void replace_text(char** field, const char* value) {
  osip_free(*field);
  *field = value ? osip_strdup(value) : nullptr;
}

// A route without "lr" gets it; one that does not parse is dropped.
void normalize_route(SalOp* op) {
  if (!op->route) return;
  osip_route_t* route = nullptr;
  osip_route_init(&route);
  if (osip_route_parse(route, op->route) != 0) {
    engine_warning("Bad route  %s!", op->route);
    replace_text(&op->route, nullptr);
  } else if (route->url) {
    osip_uri_param_t* lr = nullptr;
    osip_uri_uparam_get_byname(route->url, const_cast<char*>("lr"), &lr);
    if (!lr) {
      // Without lr a proxy counts as a strict router, which changes how the request URI is formed.
      // "<sip:host>" becomes "<sip:host;lr>". The URI takes ownership of the name, hence the heap
      // copy.
      osip_uri_uparam_add(route->url, osip_strdup("lr"), nullptr);
      char* text = nullptr;
      if (osip_route_to_str(route, &text) == 0) replace_text(&op->route, text);
      osip_free(text);
    }
  }
  osip_route_free(route);
}

// Asks for a session interval of 200 seconds, and only when the context has timer headers enabled.
void add_timer_headers(const SalOp* op, osip_message_t* message) {
  if (!op->context->timer_headers) return;
  osip_message_set_header(message, "Session-expires", "200");
  osip_message_set_supported(message, "timer");
}

// The stored SDP answer goes out with the encode hook run on it once.
void attach_answer(SalOp* op, osip_message_t* message) {
  // The same answer can go out in a 180, a 183 and the 200. The flag lets the hook change it at
  // the first of them; the later messages carry the SDP as the hook left it.
  if (!op->answer_hook_applied && op->sdp_hooks.encode) op->sdp_hooks.encode(op, op->sdp_answer);
  op->answer_hook_applied = true;
  sal_attach_sdp(message, op->sdp_answer);
}

// The caller holds the stack lock. When no answer can be built, nothing is sent and the caller is
// not told.
void send_provisional(SalOp* op, int status, bool with_answer) {
  osip_message_t* message = nullptr;
  if (eXosip_call_build_answer(op->tid, status, &message) != 0 || !message) return;
  if (with_answer) attach_answer(op, message);
  eXosip_call_send_answer(op->tid, status, message);
}

// Takes the op out of the list without freeing it; did and tid keep their values.
void leave_calls(SalOp* op) {
  op->context->calls = bctbx_list_remove(op->context->calls, op);
  op->cid = -1;
}

// 0 means that no status fits and the call is to be terminated instead. A redirect to "sip:bob"
// gives 302, a text without "sip:" gives 380, and a redirect reason without a target gives 0.
int decline_status(SalReason reason, const char* redirect) {
  switch (reason) {
    case SalReasonBusy: return 486;
    case SalReasonTemporarilyUnavailable: return 480;
    case SalReasonDoNotDisturb: return 600;
    case SalReasonMedia: return 415;
    case SalReasonRedirect:
      if (redirect) return std::strstr(redirect, "sip:") ? 302 : 380;
      return 0;
    default: return 0;
  }
}

}  // namespace

int sal_call_invite(SalOp* op, const char* from, const char* to, bool auto_answer) {
  sal_op_set_from(op, from);
  sal_op_set_to(op, to);
  normalize_route(op);
  osip_message_t* invite = nullptr;
  eXosip_lock();
  // The route is read only after normalize_route, which may have rewritten or dropped it.
  int built = eXosip_call_build_initial_invite(&invite, to, from, op->route, "call");
  eXosip_unlock();
  if (built != 0 || !invite) {
    engine_error("Could not create call.");
    return -1;
  }
  osip_message_set_allow(invite, kAllow);
  if (op->contact) sal_replace_contact(invite, op->contact);
  add_timer_headers(op, invite);
  // Without local media the INVITE carries no SDP, which leaves the offer to the peer.
  op->offering = op->local_media != nullptr;
  if (op->local_media) sal_attach_local_sdp(op, invite);
  if (op->replaces) {
    // Referred-By goes out only together with Replaces.
    osip_message_set_header(invite, "Replaces", op->replaces);
    if (op->referred_by) osip_message_set_header(invite, "Referred-By", op->referred_by);
  }
  if (auto_answer) osip_message_set_header(invite, "Call-Info", "<answer-after=immediately>");
  eXosip_lock();
  int cid = eXosip_call_send_initial_invite(invite);
  eXosip_unlock();
  if (cid < 0) {
    engine_error("Fail to send invite !");
    return -1;
  }
  // The op is recorded only once the stack has accepted the INVITE, so a failed invite leaves
  // neither a new cid nor an entry in calls.
  op->cid = cid;
  op->context->calls = bctbx_list_append(op->context->calls, op);
  return 0;
}

int sal_call_notify_ringing(SalOp* op, bool early_media) {
  eXosip_lock();
  // Early media needs a stored answer; without one the peer gets a plain 180, even if early media
  // was asked for.
  if (early_media && op->sdp_answer) {
    send_provisional(op, 180, true);
    send_provisional(op, 183, true);
  } else {
    send_provisional(op, 180, false);
  }
  eXosip_unlock();
  return 0;
}

int sal_call_accept(SalOp* op) {
  osip_message_t* answer = nullptr;
  eXosip_lock();
  int built = eXosip_call_build_answer(op->tid, 200, &answer);
  eXosip_unlock();
  if (built < 0 || !answer) {
    engine_error("Fail to build answer for call: err=%i", built);
    return -1;
  }
  if (op->context->timer_headers && op->supports_timer) osip_message_set_supported(answer, "timer");
  if (op->contact) sal_replace_contact(answer, op->contact);
  if (!op->local_media) {
    // The 200 is still sent, but without a body.
    engine_error("You are accepting a call but not defined any media capabilities !");
  } else if (op->offering) {
    // The peer's INVITE made no offer, so the 200 carries ours.
    sal_attach_local_sdp(op, answer);
  } else if (op->sdp_answer) {
    attach_answer(op, answer);
    // The message body is printed from the SDP, so the answer can be freed before the message is
    // sent. Clearing the pointer keeps later code from using it.
    sdp_message_free(op->sdp_answer);
    op->sdp_answer = nullptr;
  }
  eXosip_lock();
  eXosip_call_send_answer(op->tid, 200, answer);
  eXosip_unlock();
  return 0;
}

int sal_call_decline(SalOp* op, SalReason reason, const char* redirect) {
  const int status = decline_status(reason, redirect);
  eXosip_lock();
  if (status == 0) {
    eXosip_call_terminate(op->cid, op->did);
    eXosip_unlock();
    // Only this path takes the op out of calls. After an answer with a status, the op stays listed
    // and keeps its cid.
    leave_calls(op);
    return 0;
  }
  osip_message_t* answer = nullptr;
  if (eXosip_call_build_answer(op->tid, status, &answer) == 0 && answer) {
    // The target is sent as Contact only with 302 or 380; with any other status a given redirect
    // is ignored.
    if (redirect && (status == 302 || status == 380)) osip_message_set_contact(answer, redirect);
    eXosip_call_send_answer(op->tid, status, answer);
  }
  eXosip_unlock();
  return 0;
}

// Sends a new INVITE inside the existing dialog, so did must be valid. The description offered is
// whatever local_media holds at this moment.
int sal_call_update(SalOp* op) {
  osip_message_t* reinvite = nullptr;
  eXosip_lock();
  int built = eXosip_call_build_request(op->did, "INVITE", &reinvite);
  eXosip_unlock();
  if (built != 0 || !reinvite) return -1;
  // The op's contact, as in the INVITE: after a change of network it names the new address.
  if (op->contact) sal_replace_contact(reinvite, op->contact);
  osip_message_set_header(reinvite, "Subject", "update");
  osip_message_set_allow(reinvite, kAllow);
  add_timer_headers(op, reinvite);
  op->offering = op->local_media != nullptr;
  if (op->local_media) sal_attach_local_sdp(op, reinvite);
  eXosip_lock();
  int sent = eXosip_call_send_request(op->did, reinvite);
  eXosip_unlock();
  return sent < 0 ? sent : 0;
}

int sal_call_terminate(SalOp* op) {
  eXosip_lock();
  int result = eXosip_call_terminate(op->cid, op->did);
  eXosip_unlock();
  // Logged before leave_calls, which resets cid to -1. The op leaves the list even when the stack
  // reports a failure.
  if (result != 0) engine_warning("Exosip could not terminate the call: cid=%i did=%i", op->cid, op->did);
  leave_calls(op);
  return 0;
}

// The count covers the whole stack, which is why the context is not needed.
int sal_calls_pending_requests(SalContext* /*context*/) {
  eXosip_lock();
  const int pending = eXosip_call_count_pending_requests();
  eXosip_unlock();
  return pending;
}

namespace {

// The transaction id of the INFO sent, or -1 when none could be built or sent.
int send_dtmf_info(SalOp* op, char dtmf) {
  int tid = -1;
  eXosip_lock();
  osip_message_t* info = nullptr;
  if (eXosip_call_build_info(op->did, &info) == 0 && info) {
    char body[64];
    // For the digit 5 the body is "Signal=5" and "Duration=250", each ended by CR LF.
    std::snprintf(body, sizeof body, "Signal=%c\r\nDuration=250\r\n", dtmf);
    sal_set_body(info, "application/dtmf-relay", body);
    tid = eXosip_call_send_request(op->did, info);
  }
  eXosip_unlock();
  // Zero and negative results become -1, so a positive dtmf_tid means that an INFO is awaiting its
  // answer.
  return tid > 0 ? tid : -1;
}

}  // namespace

int sal_call_send_dtmf(SalOp* op, char dtmf) {
  // If 1, 2 and 3 are typed quickly, 1 is sent at once and "23" is queued. The answer to 1
  // releases 2, and the answer to 2 releases 3.
  if (op->dtmf_tid > 0)
    op->queued_dtmf += dtmf;
  else
    op->dtmf_tid = send_dtmf_info(op, dtmf);
  return 0;
}

void sal_call_process_request_answer(SalContext* context, eXosip_event* event) {
  SalOp* op = sal_op_find_for_event(context, event);
  // Answers to other requests in the call, such as a REFER or a re-INVITE, must not release the
  // next digit.
  if (!op || event->tid != op->dtmf_tid) return;
  op->dtmf_tid = -1;
  // Goes on until one INFO is on its way or the queue is empty. A digit that cannot be sent is
  // dropped and the next one tried, because no answer would come to restart the queue.
  while (op->dtmf_tid < 0 && !op->queued_dtmf.empty()) {
    const char next = op->queued_dtmf.front();
    op->queued_dtmf.erase(0, 1);
    op->dtmf_tid = send_dtmf_info(op, next);
  }
}

int sal_call_refer(SalOp* op, const char* refer_to) {
  eXosip_lock();
  osip_message_t* refer = nullptr;
  // Stays -1 when the REFER cannot be built. A positive result from the stack becomes 0, and a
  // negative one is passed on.
  int result = -1;
  if (eXosip_call_build_refer(op->did, refer_to, &refer) == 0 && refer) {
    result = eXosip_call_send_request(op->did, refer);
    if (result > 0) result = 0;
  }
  eXosip_unlock();
  return result;
}

int sal_call_notify_refer_trying(SalOp* op) {
  eXosip_lock();
  osip_message_t* notify = nullptr;
  // The result returned is that of building the NOTIFY; the outcome of sending it is not reported.
  int built = eXosip_call_build_notify(op->did, EXOSIP_SUBCRSTATE_ACTIVE, &notify);
  if (built == 0 && notify) {
    osip_message_set_header(notify, "event", "refer");
    sal_set_body(notify, "message/sipfrag", kReferTrying);
    eXosip_call_send_request(op->did, notify);
  } else {
    engine_error("could not get a notify built\n");
  }
  eXosip_unlock();
  return built;
}

// The stack turns the Replaces text into a call id, and the calls list turns that id into an op.
// The result is null when either step finds nothing.
SalOp* sal_call_find_replaced(SalOp* op) {
  if (!op->replaces) return nullptr;
  eXosip_lock();
  int cid = eXosip_call_find_by_replaces(op->replaces);
  eXosip_unlock();
  if (cid <= 0) return nullptr;
  for (bctbx_list_t* it = op->context->calls; it; it = it->next) {
    auto* other = static_cast<SalOp*>(it->data);
    if (other->cid == cid) return other;
  }
  return nullptr;
}
