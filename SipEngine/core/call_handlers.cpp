// The core's handlers of a call's signalling: ringing, answers, ACKs, re-INVITEs, the peer's
// hang-up, failures, DTMF, REFER, NOTIFY and the OPTIONS ping.
#include <cstdio>
#include <string>

#include "SipEngine/core/call_core.h"
#include "SipEngine/core/call_handlers.h"
#include "SipEngine/core/call_operations.h"
#include "SipEngine/sal/engine_log.h"
#include "platform/foundation/clock.h"

namespace {

// The op must not be null here, unlike in call_of, which turns a null op into a null call.
CallCore* core_of(SalOp* op) { return sal_context_get_user_data(sal_op_get_context(op)); }
SipCall* call_of(SalOp* op) { return op ? static_cast<SipCall*>(sal_op_get_user_pointer(op)) : nullptr; }

// The address text is allocated by the call and freed here once copied; a missing address gives an
// empty string, so callers can format the result directly.
std::string peer_text(const SipCall* call) {
  char* text = call_get_remote_address_as_string(call);
  std::string peer = text ? text : "";
  osip_free(text);
  return peer;
}

// The format must hold exactly one %s, for the peer. Text beyond 511 characters is cut off.
void show_with_peer(CallCore* core, const char* format, const SipCall* call) {
  char text[512];
  std::snprintf(text, sizeof text, format, peer_text(call).c_str());
  core_display_status(core, text);
}

// Does nothing for a call without an ICE link. When the negotiation cannot start, the ICE session
// is torn down and the caller simply goes on to its media update, so a failure here never ends the
// call.
void start_ice_or_fall_back(SipCall* call) {
  if (!call->ice_link || call_start_ice(call) == 0) return;
  call_stop_and_destroy_ice(call);
  engine_message("call_accepted: ice transport nego failed!");
}

// The argument is set before the state so that it is already in place when the change is handled:
// 1 if the call has a video channel (id 0 or above), 0 if not.
void streams_running(CallCore* core, SipCall* call, MediaDescription* media) {
  call_update_media(core, call, media);
  call->state_arg = call_get_video_channel_id(call) >= 0;
  call_set_state(call, CallStreamsRunning, "Connected (streams running)");
}

// The 200 of a re-INVITE, then the new description applied.
void accept_reinvite(CallCore* core, SipCall* call) {
  // The 200 goes out even when the negotiation gave nothing usable; in that case the running
  // streams are left as they were.
  MediaDescription* media = sal_op_get_final_media(call->op);
  sal_call_accept(call->op);
  if (media && !media_description_empty(media)) call_update_media(core, call, media);
}

// Directions are read from the peer's side: send-only or inactive means that it no longer wants to
// receive from us.
bool holds_us(const MediaDescription* remote) {
  return media_description_has_dir(remote, STREAM_SEND_ONLY) || media_description_has_dir(remote, STREAM_INACTIVE);
}

// Send-receive or receive-only in the peer's description means that it listens again, so our
// sending may restart.
bool resumes_us(const MediaDescription* remote) {
  return media_description_has_dir(remote, STREAM_SEND_RECV) || media_description_has_dir(remote, STREAM_RECV_ONLY);
}

// The hold comes after the new description has been applied, so that it acts on the updated
// streams, and the state changes only when both are done.
void paused_by_remote(CallCore* core, SipCall* call) {
  accept_reinvite(core, call);
  core_display_status(core, "We are paused by other party.");
  call_hold_media_streams(call, true);
  call_set_state(call, CallPausedByRemote, "Call paused by remote");
}

// Chooses the state from the negotiated media, which is seen from our side: send-only or inactive
// is our own pause, receive-only means the peer put us on hold, and both end in CallPaused. Other
// directions start ICE first, then the streams.
void answered(CallCore* core, SipCall* call, MediaDescription* media) {
  if (media_description_has_dir(media, STREAM_SEND_ONLY) || media_description_has_dir(media, STREAM_INACTIVE)) {
    show_with_peer(core, "Call with %s is paused.", call);
    call_set_state(call, CallPaused, "Call paused");
    call_update_media(core, call, media);
  } else if (media_description_has_dir(media, STREAM_RECV_ONLY)) {
    show_with_peer(core, "Call answered by %s - on hold.", call);
    call_set_state(call, CallPaused, "Call paused");
    call_update_media(core, call, media);
  } else {
    core_display_status(core, "Call answered - connected.");
    // A call that is already running got this answer to a re-INVITE, so it passes through
    // CallUpdated before running again. A first answer arrives here as CallConnected and skips
    // this.
    if (call->state.load() == CallStreamsRunning) call_set_state(call, CallUpdated, "Call updated");
    start_ice_or_fall_back(call);
    streams_running(core, call, media);
  }
}

// Null means there is no fixed text for the reason; core_call_failed then displays "Call failed."
// but keeps the signalling layer's details as the state message.
const char* failure_text(SalReason reason) {
  switch (reason) {
    case SalReasonDeclined: return "Call declined.";
    case SalReasonBusy: return "User is busy.";
    case SalReasonRedirect: return "Redirected";
    case SalReasonTemporarilyUnavailable: return "User is temporarily unavailable.";
    case SalReasonNotFound: return "Not found";
    case SalReasonDoNotDisturb: return "User does not want to be disturbed.";
    case SalReasonMedia: return "No common codecs";
    default: return nullptr;
  }
}

// A 415 to an SRTP offer: once more as plain RTP while the call is still being placed.
void retry_without_srtp(CallCore* core, SipCall* call) {
  engine_message("Outgoing call failed with SRTP (SAVP) enabled - retrying with AVP");
  call_stop_media_streams(call);
  const int state = call->state.load();
  if (state != CallOutgoingInit && state != CallOutgoingProgress) return;
  // Clearing the flag also limits this to one retry: core_call_failed comes here only while srtp
  // is set, so a second media refusal takes the ordinary failure path.
  call->params.srtp = 0;
  for (int i = 0; call->local_media && i < call->local_media->nstreams; ++i) {
    StreamDescription& stream = call->local_media->streams[i];
    stream.proto = MEDIA_PROTO_RTP_AVP;
    // The keys go together with the profile, so that the plain RTP offer carries no leftover
    // crypto entries.
    for (StreamCrypto& crypto : stream.crypto) crypto = StreamCrypto{};
  }
  // The old op's dialog is over; the new INVITE goes on a fresh one.
  SalOp* old = call->op;
  call->op = sal_op_create(core->sal);
  sal_op_set_user_pointer(call->op, call);
  // The route and transfer data are read from the old op, so it can be disposed of only after both
  // copies.
  sal_op_set_route(call->op, sal_op_get_route(old));
  sal_op_copy_transfer_data(old, call->op);
  sal_op_dispose(old);
  // No account is passed, so the contact cannot come from a registration; call_contact_for falls
  // back on its other sources.
  start_invite(core, call, nullptr);
}

}  // namespace

// Handles ringing with and without media. Without a negotiated description the call only moves to
// CallOutgoingRinging; with one, ICE is started, the state becomes early media and the streams are
// updated last.
void core_call_ringing(SalOp* op) {
  SipCall* call = call_of(op);
  if (!call) return;
  CallCore* core = core_of(op);
  core_display_status(core, "Remote ringing.");
  MediaDescription* media = sal_op_get_final_media(op);
  if (!media) {
    engine_message("Remote ringing...");
    call_set_state(call, CallOutgoingRinging, "Remote ringing");
    return;
  }
  core_show(core);
  core_display_status(core, "Early media.");
  engine_message("call_ringing: ice transport nego start!");
  start_ice_or_fall_back(call);
  call_set_state(call, CallOutgoingEarlyMedia, "Early media");
  engine_message("Doing early media...");
  call_update_media(core, call, media);
}

// Serves the 200 of the first INVITE and of later re-INVITEs alike; the state tells them apart.
// Only a call still being placed passes through CallConnected, and answered then picks the final
// state.
void core_call_accepted(SalOp* op) {
  SipCall* call = call_of(op);
  if (!call) {
    engine_warning("No call to accept.");
    return;
  }
  CallCore* core = core_of(op);
  MediaDescription* media = sal_op_get_final_media(op);
  const int state = call->state.load();
  if (state == CallOutgoingProgress || state == CallOutgoingRinging || state == CallOutgoingEarlyMedia) {
    // Stored in whole seconds, so a clock of 12345 ms gives 12. Zero means never connected, and a
    // time already set is kept so that the start of the call does not move.
    if (!call->connection_time) call->connection_time = platform::clock_now_ms() / 1000;
    call_set_state(call, CallConnected, "Connected");
  }
  if (!media || media_description_empty(media)) {
    engine_error("Incompatible SDP offer received in 200 Ok, need to abort the call");
    abort_call(core, call, "No codec intersection");
    return;
  }
  answered(core, call, media);
}

// Matters only when the ACK can carry the answer to an offer of ours, which media_pending marks;
// the ACK of an ordinary 200 returns early. An answer without a usable codec aborts the call.
void core_ack_received(SalOp* op) {
  SipCall* call = call_of(op);
  if (!call) {
    engine_warning("No call to be ACK'd");
    return;
  }
  if (!call->media_pending) return;
  CallCore* core = core_of(op);
  MediaDescription* media = sal_op_get_final_media(op);
  if (!media || media_description_empty(media)) {
    engine_error("Incompatible SDP response received in ACK, need to abort the call");
    abort_call(core, call, "No codec intersection");
    return;
  }
  // The call was already running, so this ACK completes a re-INVITE: ICE starts again and
  // CallUpdated is announced before the streams are refreshed.
  if (call->state.load() == CallStreamsRunning) {
    start_ice_or_fall_back(call);
    call_set_state(call, CallUpdated, "Call updated");
  }
  streams_running(core, call, media);
}

// Works from the remote description stored on the op, not from the SDP argument. The current state
// and the offered directions decide between a pause, a resume, an update and a plain 200.
void core_reinvite_received(SalOp* op, sdp_message_t*) {
  SipCall* call = call_of(op);
  if (!call) return;
  CallCore* core = core_of(op);
  const MediaDescription* remote = sal_op_get_remote_media(op);
  // The ACK of a re-INVITE we answered with our offer brings the answer, not a new offer.
  if (remote && call->media_pending) {
    core_ack_received(op);
    return;
  }
  const int state = call->state.load();
  // The peer sent no offer, so our 200 carries one. The flag makes the following ACK be read as
  // its answer in core_ack_received.
  if (!remote) {
    accept_reinvite(core, call);
    call->media_pending = 1;
  } else if (state == CallConnected || state == CallStreamsRunning) {
    if (holds_us(remote)) {
      paused_by_remote(core, call);
      return;
    }
    // This branch sends no 200 itself; it only announces the update through the state.
    core_display_status(core, "Call is updated by remote.");
    call_set_state(call, CallUpdatedByRemote, "Call updated by remote");
  } else if (state == CallPausedByRemote) {
    // On a resume the 200 and the new media come first, then the hold is lifted, and only then is
    // the call reported as running again.
    if (resumes_us(remote)) {
      accept_reinvite(core, call);
      core_display_status(core, "We have been resumed.");
      call_set_state(call, CallResumedByRemote, "Remote party Resuming this call");
      call_hold_media_streams(call, false);
      call_set_state(call, CallStreamsRunning, "Connected (streams running)");
    } else {
      // Still on hold: the re-INVITE must be answered all the same, and the hold is applied again
      // because the media update may have touched the streams.
      accept_reinvite(core, call);
      core_display_status(core, "We are paused by other party.");
      call_hold_media_streams(call, true);
    }
  } else {
    accept_reinvite(core, call);
  }
}

// Handles the peer's hang-up. An incoming call without a connection time is logged as missed;
// streams are stopped, then released, before CallEnd is announced.
void core_call_terminated(SalOp* op, const char*) {
  SipCall* call = call_of(op);
  if (!call) return;
  // Only a call that was never answered is missed; an answered one that the peer ends succeeded.
  if (call->direction == CallIncoming && !call->connection_time) call->log->status = CallMissed;
  const int state = call->state.load();
  // A call that has already ended or failed has given up its streams, so a late hang-up must not
  // release them a second time.
  if (state == CallEnd || state == CallError) {
    engine_warning("call_terminated: ignoring.");
    return;
  }
  CallCore* core = core_of(op);
  engine_message("Current call terminated...");
  call_stop_media_streams(call);
  call_release_media_streams(call);
  core_show(core);
  core_display_status(core, "Call terminated.");
  call_set_state(call, CallEnd, "Call ended");
}

void core_call_failed(SalOp* op, SalError error, SalReason reason, const char* details, int status) {
  SipCall* call = call_of(op);
  if (!call) {
    engine_warning("Call faillure reported on already cleaned call ?");
    return;
  }
  CallCore* core = core_of(op);
  core_show(core);
  const char* message = details;
  if (error == SalErrorFailure) {
    if (reason == SalReasonMedia && call->params.srtp) {
      retry_without_srtp(core, call);
      return;
    }
    const char* text = failure_text(reason);
    core_display_status(core, text ? text : "Call failed.");
    if (text) message = text;
  } else if (error == SalErrorNoResponse) {
    core_display_status(core, "No response.");
    message = "No response.";
  }
  // A connected call whose re-INVITE failed ends here: its peer must not stay in it.
  if (call->connection_time) sal_call_terminate(call->op);
  call_stop_media_streams(call);
  call_release_media_streams(call);
  call->state_arg = static_cast<unsigned>(status);
  if (reason == SalReasonDeclined) {
    call->reason = CallDeclined;
    call_set_state(call, CallEnd, "Call declined.");
  } else {
    call_set_state(call, CallError, message);
  }
}

void core_picture_update_requested(SalOp* op) {
  if (!call_of(op)) engine_warning("VFU request but no call !");
}

void core_info_dtmf_received(SalOp* op, char dtmf) {
  CallCore* core = core_of(op);
  // The digit is passed on even when no call is attached; the callback then gets a null call.
  if (core->callbacks.dtmf_received) core->callbacks.dtmf_received(core, call_of(op), dtmf);
}

// The op may be null, so the core is taken from the context. With a call, its target is recorded,
// the call paused and the referred call started; without one, the request is left to the
// application's callback.
void core_transfer_requested(SalContext* context, SalOp* op, const char* refer_to) {
  CallCore* core = sal_context_get_user_data(context);
  SipCall* call = call_of(op);
  if (call) {
    // A repeated REFER replaces the earlier target, so the old string is freed first.
    osip_free(call->refer_to);
    call->refer_to = refer_to ? osip_strdup(refer_to) : nullptr;
    call->refer_pending = 1;
    call_set_state(call, CallRefered, "Refered");
    const std::string text = std::string("We are transferred to ") + (refer_to ? refer_to : "");
    core_display_status(core, text.c_str());
    if (call->state.load() != CallPaused) {
      engine_message("Automatically pausing current call to accept transfer.");
      pause_call(core, call);
    }
    start_referred_call(core, call);
  } else {
    // Without a call or a callback nobody takes the transfer, so no "trying" notification is sent
    // either.
    if (!core->callbacks.refer_received) return;
    core->callbacks.refer_received(core, refer_to);
  }
  if (op) sal_call_notify_refer_trying(op);
}

void core_notify_received(SalOp* op, const char* from, const char* event) {
  engine_message("get a %s notify from %s", event ? event : "", from ? from : "");
  // A NOTIFY without an op is only logged, since the core can be reached only through the op.
  if (!op) return;
  CallCore* core = core_of(op);
  if (core->callbacks.notify_received) core->callbacks.notify_received(core, call_of(op), from, event);
}

void core_wakeup_received(SalContext* context, const char*) { core_show(sal_context_get_user_data(context)); }

void core_ping_answered(SalOp* op) {
  engine_message("ping reply !");
  SipCall* call = call_of(op);
  if (!call) {
    engine_warning("ping reply without call attached...");
    return;
  }
  // start_ping left the INVITE waiting in this state. start_invite moves the call on, so a second
  // reply finds another state and sends nothing.
  if (call->state.load() == CallOutgoingInit) start_invite(core_of(op), call, nullptr);
}
