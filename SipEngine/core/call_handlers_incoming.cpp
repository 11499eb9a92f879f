// A new incoming call: refused by presence, by the one-call limit, as a duplicate or for want of
// a codec; otherwise made, added, rung and perhaps answered at once.
#include <cstring>
#include <string>

#include "SipEngine/core/call_core.h"
#include "SipEngine/core/call_handlers.h"
#include "SipEngine/core/call_operations.h"
#include "SipEngine/core/sip_address.h"
#include "SipEngine/sal/engine_log.h"

namespace {

CallCore* core_of(SalOp* op) { return sal_context_get_user_data(sal_op_get_context(op)); }

// Index -1 selects the session-level attributes, so one inside a media section is not found. The
// name must match exactly, and a null SDP has none.
bool has_session_attribute(sdp_message_t* sdp, const char* name) {
  if (!sdp) return false;
  for (int i = 0; sdp_message_a_att_field_get(sdp, -1, i); ++i)
    if (std::strcmp(sdp_message_a_att_field_get(sdp, -1, i), name) == 0) return true;
  return false;
}

// Presence refuses the call (true), answering as the status asks.
bool refused_by_presence(CallCore* core, SalOp* op) {
  switch (core->presence_status) {
    case PresenceOffline:
    case PresenceDoNotDisturb:
      sal_call_decline(op, SalReasonTemporarilyUnavailable, nullptr);
      return true;
    case PresenceMoved:
      // Without an alternative contact the caller gets no answer at all.
      if (core->alt_contact) sal_call_decline(op, SalReasonRedirect, core->alt_contact);
      return true;
    case PresenceBusy:
      sal_call_decline(op, SalReasonBusy, nullptr);
      return true;
    default:
      return false;
  }
}

// Both ends must match a listed call: the same caller reaching another of our addresses is not a
// duplicate.
bool is_duplicate(CallCore* core, const SIPAddress* from, const SIPAddress* to) {
  for (bctbx_list_t* it = core->calls; it; it = it->next) {
    const CallLog* log = static_cast<SipCall*>(it->data)->log;
    if (sip_address_weak_equal(log->from, from) && sip_address_weak_equal(log->to, to)) return true;
  }
  return false;
}

// Cleaning alters the address, so it is done on a clone and the one in the call's log stays whole.
void announce(CallCore* core, SipCall* call, bool auto_answer) {
  SIPAddress* caller = sip_address_clone(call->log->from);
  sip_address_clean(caller);
  char* text = sip_address_as_string(caller);
  const std::string line =
      std::string(text ? text : "") + " is contacting you" + (auto_answer ? " and asked autoanswer." : ".");
  osip_free(text);
  sip_address_destroy(caller);
  core_show(core);
  core_display_status(core, line.c_str());
}

// Refusals before any call exists; true when the INVITE was answered (or left unanswered) here.
bool refuse_early(CallCore* core, SalOp* op) {
  // While the engine goes down the pump still runs (un-REGISTERs): a call must not ring then.
  if (core->shutting_down) {
    sal_call_decline(op, SalReasonTemporarilyUnavailable, nullptr);
    return true;
  }
  if (refused_by_presence(core, op)) return true;
  if (!core_can_add_call(core)) {
    sal_call_decline(op, SalReasonBusy, nullptr);
    return true;
  }
  if (sal_op_get_auto_answer_asked(op) && !core->auto_answer) {
    sal_call_decline(op, SalReasonDeclined, nullptr);
    return true;
  }
  return false;
}

// Runs on a call already in the core's list. Early media starts here only without ICE, and an
// automatic answer comes last, after the ringing and the ICE set-up.
void ring(CallCore* core, SipCall* call, bool ice, sdp_message_t* sdp) {
  const bool auto_answer = sal_op_get_auto_answer_asked(call->op);
  // A call to be answered automatically is not announced as an incoming one waiting for the user.
  if (!auto_answer) call_set_state(call, CallIncomingReceived, "Incoming call");
  sal_call_notify_ringing(call->op, core->early_media);
  if (core->early_media && !ice) {
    call_set_state(call, CallIncomingEarlyMedia, "Incoming call early media");
    call_update_media(core, call, sal_op_get_final_media(call->op));
  }
  if (ice) {
    if (call_init_ice_session(call, false) != 0) {
      engine_message("sip_call_new_incoming: ice transport init failed!");
      call_stop_and_destroy_ice(call);
    }
    // The offer goes through the op's decode hook only after the ICE set-up was tried, whether or
    // not that succeeded; an op without a hook skips it.
    if (sdp && call->op->sdp_hooks.decode) call->op->sdp_hooks.decode(call->op, sdp);
  }
  if (auto_answer && core->auto_answer) accept_call(core, call, nullptr);
}

}  // namespace

void core_call_received(SalOp* op, sdp_message_t* sdp) {
  CallCore* core = core_of(op);
  if (refuse_early(core, op)) {
    sal_op_dispose(op);
    return;
  }
  engine_message("Incoming call from %s", sal_op_get_from(op) ? sal_op_get_from(op) : "");
  SIPAddress* from = sip_address_new(sal_op_get_from(op));
  SIPAddress* to = sip_address_new(sal_op_get_to(op));
  if (!from || !to || is_duplicate(core, from, to)) {
    if (from && to) engine_warning("Receiving duplicated call, refusing this one.");
    sip_address_destroy(from);
    sip_address_destroy(to);
    sal_call_decline(op, SalReasonBusy, nullptr);
    sal_op_dispose(op);
    return;
  }
  const bool ice = has_session_attribute(sdp, "u");
  if (ice) engine_message("Receiving an ICE SDP.");
  engine_message(has_session_attribute(sdp, "fec") ? "Remote party support audio fec .."
                                                   : "Remote party not support audio fec ..");
  SipCall* call = call_new_incoming(core, from, to, op, ice);
  sal_op_set_local_media(op, call->local_media);
  MediaDescription* media = sal_op_get_final_media(op);
  if (media && media_description_empty(media)) {
    sal_call_decline(op, SalReasonMedia, nullptr);
    call_unref(call);  // frees the op and the call's log with it
    return;
  }
  core_add_call(core, call);
  announce(core, call, sal_op_get_auto_answer_asked(op));
  core->current_call = call;
  // An answer must carry the call's ICE candidates: while they are gathered the call waits in its
  // state, unannounced, and core_iterate rings it once they are in.
  if (ice && call_wait_for_ice_candidates(call)) {
    if (sdp) sdp_message_clone(sdp, &call->ice_offer);
    return;
  }
  ring(core, call, ice, sdp);
}

void core_ring_call(CallCore* core, SipCall* call) {
  ring(core, call, true, call->ice_offer);
  if (call->ice_offer) sdp_message_free(call->ice_offer);
  call->ice_offer = nullptr;
}
