// Holding, resuming, ending, aborting and transferring calls; DTMF by INFO; the calls' share of
// core_iterate.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "SipEngine/core/call_core.h"
#include "SipEngine/core/call_core_domains.h"
#include "SipEngine/core/call_handlers.h"
#include "SipEngine/core/call_operations.h"
#include "SipEngine/core/local_contact.h"
#include "SipEngine/core/network_utils.h"
#include "SipEngine/core/sip_address.h"
#include "SipEngine/sal/engine_log.h"
#include "platform/foundation/clock.h"

namespace {

// Acts on calls that already exist, at the user's request or in the core's two passes over
// core->calls. Holding and resuming rewrite the stream directions of the local description and
// send it in a re-INVITE; the call changes state only once that has left. The periodic pass moves
// on whatever was waiting: ICE candidates, a ping, an ICE outcome or a ringing call's timeout. The
// other pass takes calls to a new local address. Ending and aborting share one order: signalling
// first, then stopping and releasing the streams, then the final state.
constexpr int64_t kPingWaitS = 2;
constexpr size_t kResumeTextLength = 254;

// The stream directions of the local description, to put back when a re-INVITE cannot leave.
std::vector<int> local_directions(const SipCall* call) {
  std::vector<int> dirs;
  // Without a local description the list stays empty, and restoring an empty list touches nothing.
  for (int i = 0; call->local_media && i < call->local_media->nstreams; ++i)
    dirs.push_back(call->local_media->streams[i].dir);
  return dirs;
}

// Bounded by both counts, as the description may have been remade in between: three saved
// directions and two streams restore two, and a stream beyond the saved ones keeps its own.
void restore_directions(SipCall* call, const std::vector<int>& dirs) {
  for (size_t i = 0; i < dirs.size() && static_cast<int>(i) < call->local_media->nstreams; ++i)
    call->local_media->streams[i].dir = dirs[i];
}

// Sends the re-INVITE with every local stream in dir; on failure the directions are put back.
int reinvite_with_direction(SipCall* call, int dir) {
  if (!call->local_media) return -1;
  const std::vector<int> saved = local_directions(call);
  media_description_set_dir(call->local_media, dir);
  // The op needs the changed description before sal_call_update, which sends it.
  sal_op_set_local_media(call->op, call->local_media);
  if (sal_call_update(call->op) == 0) return 0;
  restore_directions(call, saved);
  return -1;
}

// The state is loaded once, so both comparisons judge the same value. CallPausing is not among
// them, so a second request during a pause is refused.
bool pausable(const SipCall* call) {
  const int state = call->state.load();
  return state == CallStreamsRunning || state == CallPausedByRemote;
}

// Ends the call; a ringing incoming call is declined unless it timed out, which makes it missed.
void end_call(CallCore* core, SipCall* call) {
  sal_call_terminate(call->op);
  // Must be read before CallEnd overwrites the state. A timed-out call already carries CallMissed
  // in its log and so is not marked declined.
  if (call->state.load() == CallIncomingReceived && call->log->status != CallMissed) call->reason = CallDeclined;
  call_stop_media_streams(call);
  call_release_media_streams(call);
  core_display_status(core, "Call ended");
  call_set_state(call, CallEnd, "Call terminated");
}

// A fresh local description on the call's new address, each stream keeping its direction so
// that a held call stays held, in a re-INVITE.
int reinvite_from_new_address(SipCall* call) {
  // Saved first, because making the description anew sets the directions afresh and would lose a
  // hold.
  const std::vector<int> dirs = local_directions(call);
  call_make_local_media(call);
  if (call->local_media) restore_directions(call, dirs);
  sal_op_set_local_media(call->op, call->local_media);
  return sal_call_update(call->op);
}

// A call left on an address the phone no longer has carries nothing: its peer learns the new
// Contact and media address, or the call ends.
void follow_local_address(CallCore* core, SipCall* call) {
  char address[kLocalAddressSize];
  local_ip_for(core, nullptr, address);
  if (std::strcmp(address, call->local_address) == 0) return;
  engine_message("Call %p moves from %s to %s", static_cast<void*>(call), call->local_address, address);
  // Stored before the contact and the description are built, since the contact takes its host from
  // this field.
  copy_text(call->local_address, sizeof call->local_address, address);
  // A call not answered yet builds its INVITE or answer on the new address.
  if (!call->connection_time) return;
  char* contact = call_contact_on_local_address(core, call);
  sal_op_set_contact(call->op, contact);
  osip_free(contact);
  if (reinvite_from_new_address(call) == 0) return;
  engine_warning("Could not tell the peer the new address, ending the call");
  call->state_arg = 0;
  abort_call(core, call, "Could not follow the new network address");
}

void settle_ice_success(CallCore* core, SipCall* call) {
  // Leaves the ICE state at once, so that the next pass does not settle the same outcome again.
  call->state.store(CallStreamsRunning);
  call_start_ice_channels(call);
  engine_message("ICE transport negotiation sucess, media stream connected!");
  for (int component : {1, 2}) {
    IcePair pair;
    // A component without a pair is just left out of the log.
    if (call_get_ice_pair(call, static_cast<unsigned>(component), &pair))
      engine_message("Get P2P socket info: comp %d %s:%d <----> %s:%d", component, pair.local_address,
                     pair.local_port, pair.remote_address, pair.remote_port);
  }
  if (core->callbacks.media_streams_connected) core->callbacks.media_streams_connected(core, 1);
}

void settle_ice_failure(CallCore* core, SipCall* call) {
  call->state.store(CallStreamsRunning);
  engine_message("ICE transport negotiation failed, restart to rtp proxy relay");
  // The channels were set up for ICE: they stop sending through it, then are made again for
  // plain RTP once the transport is gone.
  call_stop_media_streams(call);
  call_stop_and_destroy_ice(call);
  call_release_media_streams(call);
  call_init_media_streams(call);
  // The fresh streams start with the mute and ringback settings the call had before.
  call_start_media_streams(call, call->all_muted, call->ringback);
  if (core->callbacks.media_streams_connected) core->callbacks.media_streams_connected(core, 0);
}

void check_incoming_timeout(CallCore* core, SipCall* call, int64_t now) {
  const int64_t ringing = now - call->start_time;
  engine_message("incoming call ringing for %i seconds", static_cast<int>(ringing));
  // Strictly greater: with a timeout of 30 a call still rings at 30 seconds and ends at 31. Both
  // times are in seconds.
  if (ringing <= core->incoming_call_timeout) return;
  // Set before terminate_call, whose end_call would otherwise record the call as declined.
  call->log->status = CallMissed;
  terminate_call(core, call);
}

void iterate_call(CallCore* core, SipCall* call, int64_t now) {
  // Comes before the state switch, so neither the ping wait nor the ringing timeout runs while
  // candidates are gathered.
  if (call_waits_for_ice_candidates(call)) {
    if (!call_ice_candidates_settled(call)) return;
    if (call->direction == CallOutgoing)
      continue_outgoing_call(core, call);
    else
      core_ring_call(core, call);
    // The step above may have ended the call, so it is not touched again in this pass.
    return;
  }
  switch (call->state.load()) {
    case CallOutgoingInit:
      // Only a pinged call is still in this state here, and it was pinged because no account
      // serves it, hence the null account. A ping at second 100 lets the INVITE go from 102, or
      // later once the network is reachable. start_invite moves the call to another state, so this
      // happens once.
      if (now - call->start_time >= kPingWaitS && core->network_reachable) start_invite(core, call, nullptr);
      break;
    case CallStreamsRunning:
      if (!call_take_ice_outcome(call)) break;
      // The state is read anew after the outcome was taken; anything but success is handled as
      // failure.
      if (call->state.load() == CallIceSucceeded)
        settle_ice_success(core, call);
      else
        settle_ice_failure(core, call);
      break;
    case CallIceSucceeded:
      settle_ice_success(core, call);
      break;
    case CallIceFailed:
      settle_ice_failure(core, call);
      break;
    case CallIncomingReceived:
      check_incoming_timeout(core, call, now);
      break;
    default:
      break;
  }
}

}  // namespace

int pause_call(CallCore* core, SipCall* call) {
  if (!call || !pausable(call)) {
    engine_warning("Cannot pause this call, it is not active.");
    return -1;
  }
  const MediaDescription* media = call->negotiated_media;
  // Holding makes sense only if some stream still receives. If all are send-only or inactive,
  // there is nothing to stop.
  if (!media || !(media_description_has_dir(media, STREAM_SEND_RECV) || media_description_has_dir(media, STREAM_RECV_ONLY))) {
    engine_error("No reason to pause this call, it is already paused or inactive.");
    return -1;
  }
  // Send-only tells the peer to stop sending while our side may still send.
  if (reinvite_with_direction(call, STREAM_SEND_ONLY) != 0) {
    // Nothing changed, so the call can still be resumed or hung up.
    core_display_warning(core, "Could not pause the call");
    return -1;
  }
  call_set_state(call, CallPausing, "Pausing call");
  core_display_status(core, "Pausing the current call...");
  call_hold_media_streams(call, true);
  return 0;
}

int pause_all_calls(CallCore* core) {
  for (bctbx_list_t* it = core->calls; it;) {
    auto* call = static_cast<SipCall*>(it->data);
    it = it->next;
    // Tested here as well, so calls that cannot be held are passed over without pause_call's
    // warning. A failed pause does not stop the others or change the result.
    if (pausable(call)) pause_call(core, call);
  }
  return 0;
}

int resume_call(CallCore* core, SipCall* call) {
  if (!call || call->state.load() != CallPaused) {
    engine_warning("we cannot resume a call that has not been established and paused before");
    return -1;
  }
  if (core->current_call && core->current_call->state.load() == CallResuming) {
    engine_warning("There is already a call in process, pause or stop it first.");
    core_display_warning(core, "There is already a call in process, pause or stop it first.");
    return -1;
  }
  engine_message("Resuming call %p", static_cast<void*>(call));
  if (reinvite_with_direction(call, STREAM_SEND_RECV) != 0) return -1;
  call_set_state(call, CallResuming, "Resuming");
  char* peer = call_get_remote_address_as_string(call);
  std::string text = std::string("Resuming the call with ") + (peer ? peer : "");
  osip_free(peer);
  // The prefix takes 23 characters, so at most 231 of the peer's address are shown.
  if (text.size() > kResumeTextLength) text.resize(kResumeTextLength);
  core_display_status(core, text.c_str());
  call_hold_media_streams(call, false);
  // Set only now, after the re-INVITE has left, so a failed resume leaves the current call as it
  // was.
  core->current_call = call;
  return 0;
}

int terminate_call(CallCore* core, SipCall* call) {
  if (!call) {
    // A null call stands for the only one: with no call, or with two or more, nothing is ended and
    // the result is -1.
    if (!core->calls || core->calls->next) {
      engine_warning("No unique call to terminate !");
      return -1;
    }
    call = static_cast<SipCall*>(core->calls->data);
  }
  end_call(core, call);
  return 0;
}

int terminate_all_calls(CallCore* core) {
  while (core->calls) terminate_call(core, static_cast<SipCall*>(core->calls->data));
  return -1;
}

// Unlike end_call it finishes in CallError with the given message and never marks the call
// declined. The call must not be null.
int abort_call(CallCore* core, SipCall* call, const char* message) {
  sal_call_terminate(call->op);
  call_stop_media_streams(call);
  call_release_media_streams(call);
  core_display_status(core, "Call aborted");
  call_set_state(call, CallError, message);
  return 0;
}

int transfer_call(CallCore* core, SipCall* call, const char* destination) {
  SIPAddress* address = resolve_destination(core, destination);
  if (!address) return -1;
  if (!call) {
    engine_warning("No established call to refer.");
    sip_address_destroy(address);
    return -1;
  }
  char* text = sip_address_as_string(address);
  // The 0 returned below means the transfer was handed to the op, not that the peer accepted it.
  sal_call_refer(call->op, text);
  osip_free(text);
  sip_address_destroy(address);
  return 0;
}

SipCall* start_referred_call(CallCore* core, SipCall* call) {
  if (!call->refer_pending) return nullptr;
  CallParams params = create_default_call_parameters(core);
  params.referring_call = call;
  engine_message("Starting new call to refered address %s", call->refer_to ? call->refer_to : "");
  // Cleared before the address is resolved, so a referral that fails is not tried a second time.
  call->refer_pending = 0;
  SIPAddress* address = resolve_destination(core, call->refer_to);
  if (!address) return nullptr;
  SipCall* referred = invite_address_with_params(core, address, &params);
  sip_address_destroy(address);
  return referred;
}

void send_dtmf(CallCore* core, char digit) {
  SipCall* call = core->current_call;
  if (!call) {
    engine_warning("send_dtmf(): no active call");
    return;
  }
  // Without use_sip_info the digit is not sent from here.
  if (core->use_sip_info) sal_call_send_dtmf(call->op, digit);
}

void core_iterate_calls(CallCore* core, int64_t now_ms) {
  // Whole seconds, the unit of start_time: 12999 ms counts as 12.
  const int64_t now = now_ms / 1000;
  for (bctbx_list_t* it = core->calls; it;) {
    auto* call = static_cast<SipCall*>(it->data);
    // The next node is read first, because iterate_call may end this call and take its node out of
    // the list.
    it = it->next;
    iterate_call(core, call, now);
  }
}

void core_calls_follow_local_address(CallCore* core) {
  for (bctbx_list_t* it = core->calls; it;) {
    auto* call = static_cast<SipCall*>(it->data);
    it = it->next;
    const int state = call->state.load();
    // Finished calls are skipped: a failed re-INVITE would abort them a second time.
    if (state != CallEnd && state != CallError) follow_local_address(core, call);
  }
}

// Asks the signalling layer rather than core->calls, since end_call sets CallEnd without waiting
// for the BYE to be answered.
bool core_calls_closing(CallCore* core) { return sal_calls_pending_requests(core->sal) > 0; }

void core_terminate_first_call(CallCore* core) {
  // Names the first call explicitly, so it works with several calls, where a null call would be
  // refused.
  if (core->calls) terminate_call(core, static_cast<SipCall*>(core->calls->data));
}

bool core_is_incoming_call(const CallCore* core) {
  return core->current_call && core->current_call->direction == CallIncoming;
}
