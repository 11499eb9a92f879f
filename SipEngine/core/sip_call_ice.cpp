// A call's ICE link: the transport made, driven and destroyed for the call, the SDP hooks that
// carry its data, and the two hooks its worker thread calls. The worker only records outcomes;
// the channels are started and stopped by the core's thread when it settles them.
#include <cstring>

#include "SipEngine/core/call_core.h"
#include "SipEngine/core/call_core_domains.h"
#include "SipEngine/core/network_utils.h"
#include "SipEngine/core/sip_call.h"
#include "SipEngine/ice/ice_transport.h"
#include "SipEngine/ice/session_attributes.h"
#include "SipEngine/sal/engine_log.h"
#include "platform/foundation/clock.h"

namespace {

// Carries a call's media through one ICE transport, putting a tag in front of each packet to name
// its stream. call_create_ice hangs an IceLink on the call and its channels, and the SDP hooks
// then exchange the transport's data with the peer. The worker thread and the core's thread meet
// in the link: atomic fields hold readiness and a pending result, and the mutex covers sending
// against destruction. A result moves the call's state at once or waits for call_take_ice_outcome.
constexpr int kMaxIcePacket = 2048;

SipCall* call_of_op(SalOp* op) { return static_cast<SipCall*>(sal_op_get_user_pointer(op)); }

void sdp_encode_hook(SalOp* op, sdp_message_t* sdp) {
  SipCall* call = call_of_op(op);
  if (!call || !call->ice_link) return;
  sdp_add_fec(sdp, -1);
  ice_transport_encode_sdp(call->ice_link->transport, sdp, -1);
}

void sdp_decode_hook(SalOp* op, sdp_message_t* sdp) {
  SipCall* call = call_of_op(op);
  if (!call || !call->ice_link) return;
  // Kept on the call for now; the channels receive it just before they start.
  call->remote_fec = sdp_get_fec(sdp, -1) ? 1 : 0;
  ice_transport_decode_sdp(sdp, call->ice_link->transport, -1);
}

// Worker thread: the packet goes to the channel its tag names.
int ice_receive_hook(void* user_datum, unsigned, const unsigned char* packet, int length) {
  auto* call = static_cast<SipCall*>(user_datum);
  IceLink* link = call->ice_link;
  if (!link || !link->ready) return 0;
  const int tag = ice_stream_tag_read(packet, length);
  if (tag < IceTagAudioRtp || tag > IceTagDataRtcp) return -1;
  std::lock_guard lock(link->receive_mutex);
  ProviderChannel* channel = call->channels[(tag - 1) / 2];
  if (!channel) return -1;
  channel->ops->received_packet(channel, tag, packet + kIceStreamTagSize, length - kIceStreamTagSize);
  return 0;
}

// Worker thread: a call running its streams moves to 20 or 21 at once; one that is not there yet
// keeps the outcome for iterate.
void record_outcome(SipCall* call, bool succeeded) {
  if (call_set_ice_result(call, succeeded)) return;
  // If the call starts running its streams just after the failed attempt above, the result is not
  // lost: it stays here until call_take_ice_outcome collects it.
  call->ice_link->outcome = succeeded ? IceOutcomeSucceeded : IceOutcomeFailed;
}

void ice_state_hook(void* user_datum, int kind) {
  auto* call = static_cast<SipCall*>(user_datum);
  IceLink* link = call->ice_link;
  if (!link) return;
  if (kind == IceStateNegotiated) {
    // Set before the result is recorded, so that ice_send_hook already accepts packets when the
    // core's thread reacts by starting the channels.
    link->ready = 1;
    record_outcome(call, true);
  } else if (kind == IceStateFailed) {
    link->ready = 0;
    record_outcome(call, false);
  } else if (kind == IceStateGathered) {
    link->ready = 0;
  }
}

int ice_send_hook(IceLink* link, int tag, const unsigned char* packet, int length) {
  if (!link || !link->ready || length < 0 || length > kMaxIcePacket) return -1;
  unsigned char framed[kIceStreamTagSize + kMaxIcePacket];
  ice_stream_tag_write(tag, framed);
  std::memcpy(framed + kIceStreamTagSize, packet, static_cast<size_t>(length));
  // Audio and video share component 1 and are told apart by their tags; data has component 2 to
  // itself. This is why finish_new_call asks for two components.
  const unsigned component = tag == IceTagDataRtp || tag == IceTagDataRtcp ? 2 : 1;
  // Held through the send, so call_destroy_ice cannot take the transport away halfway. A sender
  // that gets the lock afterwards finds null and returns -1.
  std::lock_guard lock(link->mutex);
  if (!link->transport) return -1;
  ice_transport_send(link->transport, component, framed, static_cast<size_t>(length) + kIceStreamTagSize);
  return 0;
}

void clear_channel_links(SipCall* call) {
  for (ProviderChannel* channel : call->channels)
    if (channel) channel->ice_link = nullptr;
}

// An outgoing call follows its own parameters, an incoming one the core's setting, whatever its
// ice parameter says.
bool reads_ice_data(const SipCall* call) {
  return call->direction == CallOutgoing ? call->params.ice != 0 : call->core->ice_enabled != 0;
}

}  // namespace

void ice_library_init() { ice_transport_global_init(ice_log_writer); }
void ice_library_shutdown() { ice_transport_global_shutdown(); }

int call_create_ice(CallCore* core, SipCall* call, int components) {
  // TURN and STUN exclude each other here: with turn set the transport gets the TURN server and a
  // null STUN server, otherwise the reverse.
  const bool turn = call->params.turn != 0;
  ice_session* transport = ice_transport_new(
      static_cast<unsigned>(components), turn ? 0 : 1, turn ? nullptr : core->stun_server,
      turn ? core->turn_server : nullptr, core->turn_over_tcp != 0, core->turn_username, core->turn_password,
      call->local_address[0] ? call->local_address : nullptr);
  if (!transport) {
    engine_warning("Call %p: no ICE transport, plain RTP.", static_cast<void*>(call));
    return -1;
  }
  auto* link = new IceLink;
  link->transport = transport;
  link->call = call;
  // The link is in place on the call and the channels before the transport gets its hooks, because
  // the hooks look it up through the call.
  call->ice_link = link;
  for (ProviderChannel* channel : call->channels) {
    if (!channel) continue;
    channel->ice_link = link;
    channel->send_hook = ice_send_hook;
  }
  if (reads_ice_data(call)) sal_op_set_sdp_hooks(call->op, SalSdpHooks{sdp_decode_hook, sdp_encode_hook});
  ice_transport_set_hooks(transport, ice_receive_hook, ice_state_hook, call);
  if (ice_transport_create_instance(transport) != 0) {
    // Undoes the link and the transport. The SDP hooks may stay installed, but they do nothing
    // once the link is null.
    call_destroy_ice(call);
    return -1;
  }
  return 0;
}

bool call_wait_for_ice_candidates(SipCall* call) {
  if (!call->ice_link || !ice_transport_gathering(call->ice_link->transport)) return false;
  call->ice_wait_until_ms = platform::clock_now_ms() + kIceGatheringWaitMs;
  return true;
}

bool call_waits_for_ice_candidates(const SipCall* call) { return call->ice_wait_until_ms != 0; }

bool call_ice_candidates_settled(SipCall* call) {
  const bool gathering = call->ice_link && ice_transport_gathering(call->ice_link->transport);
  if (gathering && platform::clock_now_ms() < call->ice_wait_until_ms) return false;
  call->ice_wait_until_ms = 0;
  return true;
}

int call_init_ice_session(SipCall* call, bool controlling) {
  if (!call->ice_link) return -3;
  if (ice_transport_init_session(call->ice_link->transport, controlling, 0) == 0) return 0;
  clear_channel_links(call);
  return -1;
}

bool call_ice_running_or_complete(SipCall* call) {
  if (!call->ice_link) return false;
  ice_session* transport = call->ice_link->transport;
  return ice_transport_is_running(transport) || ice_transport_is_complete(transport);
}

bool call_ice_complete(SipCall* call) { return call->ice_link && ice_transport_is_complete(call->ice_link->transport); }

int call_start_ice(SipCall* call) {
  if (!call->ice_link) return -3;
  if (call_ice_running_or_complete(call)) return 0;
  if (ice_transport_start_negotiation(call->ice_link->transport) == 0) return 0;
  clear_channel_links(call);
  return -1;
}

int call_stop_ice(SipCall* call) {
  if (!call->ice_link) return -3;
  ice_transport_stop_session(call->ice_link->transport);
  return 0;
}

// The channels stop using the link first; the transport goes with its threads, then the link.
int call_destroy_ice(SipCall* call) {
  IceLink* link = call->ice_link;
  if (!link) return -3;
  clear_channel_links(call);
  link->ready = 0;
  ice_session* transport = nullptr;
  {
    // Only the pointer is taken under the lock. Destroying the transport outside it lets waiting
    // senders go on and find null.
    std::lock_guard lock(link->mutex);
    transport = link->transport;
    link->transport = nullptr;
  }
  ice_transport_destroy(transport);
  // Cleared after the transport is destroyed, since a worker hook may still read the link until
  // then.
  call->ice_link = nullptr;
  delete link;
  return 0;
}

void call_stop_and_destroy_ice(SipCall* call) {
  call_stop_ice(call);
  call_destroy_ice(call);
}

void call_start_ice_channels(SipCall* call) {
  for (ProviderChannel* channel : call->channels) {
    if (!channel || channel->channel_id < 0) continue;
    channel->remote_fec = call->remote_fec;
    channel->ops->start(channel);
  }
}

static_assert(kIcePairAddressSize == kIceAddressTextSize, "a pair's address texts are the transport's");

bool call_get_ice_pair(const SipCall* call, unsigned component, IcePair* pair) {
  return call->ice_link &&
         ice_transport_get_selected_pair(call->ice_link->transport, component, pair->local_address,
                                         &pair->local_port, pair->remote_address, &pair->remote_port) == 0;
}

bool call_take_ice_outcome(SipCall* call) {
  if (!call->ice_link) return false;
  // The exchange takes the result out even if the move below fails, so this must be called only
  // while the call is in CallStreamsRunning.
  const int outcome = call->ice_link->outcome.exchange(IceOutcomeNone);
  if (outcome == IceOutcomeNone) return false;
  return call_set_ice_result(call, outcome == IceOutcomeSucceeded);
}
