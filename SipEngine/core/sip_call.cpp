// SipCall: creation for each direction, its RTP ports, references and the state machine.
#include "SipEngine/core/sip_call.h"

#include <cstdio>
#include <cstdlib>
#include <random>

#include "SipEngine/core/bandwidth.h"
#include "SipEngine/core/call_core.h"
#include "SipEngine/core/friend.h"
#include "SipEngine/core/local_contact.h"
#include "SipEngine/core/local_media.h"
#include "SipEngine/core/network_utils.h"
#include "SipEngine/core/sip_address.h"
#include "SipEngine/core/stun_test.h"
#include "SipEngine/sal/engine_log.h"
#include "platform/foundation/clock.h"

namespace {

constexpr unsigned kDeclined = 3;
// As a mask this leaves bit 9 out, so a masked draw lies between 0 and 3583 but never has 512 set:
// 0x1234 gives 0x034, which is 52.
constexpr unsigned kPortMask = 0xdff;
constexpr int kMaxPort = 65534;  // room for RTCP on port + 1

// Indexed by CallState, so the order must follow the enum. Value 12 has no name, and 20 and 21 lie
// past the end; call_state_name covers both cases.
const char* const kStateNames[] = {
    "CallIdle", "CallIncomingReceived", "CallOutgoingInit", "CallOutgoingProgress", "CallOutgoingRinging",
    "CallOutgoingEarlyMedia", "CallConnected", "CallStreamsRunning", "CallRecording", "CallPausing",
    "CallPaused", "CallResuming", nullptr, "CallRefered", "CallError", "CallEnd", "CallPausedByRemote",
    "CallUpdatedByRemote", "CallIncomingEarlyMedia", "CallUpdated"};

int64_t now_s() { return platform::clock_now_ms() / 1000; }

unsigned random_draw() {
  static std::random_device device;
  return device();
}

// A port counts as free when a search that starts at it gives back that same port.
bool port_is_free(int port) { return next_free_udp_port(port) == port; }

// RTP on port and RTCP on port + 1, neither taken by another stream of the same call.
bool port_pair_usable(const SipCall* call, int kind_index, int port) {
  // Only streams with a lower index have their ports by now. Pairs clash when the ports differ by
  // at most one: with 4000 taken, 3999, 4000 and 4001 are refused and 4002 passes.
  for (int i = 0; i < kind_index; ++i) {
    const int other = static_cast<int>(call->ports[i]);
    if (port <= other + 1 && other <= port + 1) return false;
  }
  return port_is_free(port) && port_is_free(port + 1);
}

unsigned first_usable_port(const SipCall* call, int kind_index, int start) {
  // Walks upwards one port at a time from the random start. If nothing up to kMaxPort is usable,
  // the start itself is returned, so callers always get a number and no error.
  for (int port = start; port <= kMaxPort; ++port)
    if (port_pair_usable(call, kind_index, port)) return static_cast<unsigned>(port);
  return static_cast<unsigned>(start);
}

// The start ranges are 1024 to 4607 for audio, 2048 to 5631 for video and 4096 to 7679 for data.
// They overlap, which is why the ports are chosen in index order and each is checked against the
// earlier ones.
void choose_ports(SipCall* call) {
  call->ports[0] = first_usable_port(call, 0, static_cast<int>((random_draw() & kPortMask) + 1024));
  call->ports[1] = first_usable_port(call, 1, static_cast<int>((random_draw() & kPortMask) + 2048));
  call->ports[2] = first_usable_port(call, 2, static_cast<int>((random_draw() & kPortMask) | 0x1000));
  call->audio_port_hold.hold(static_cast<int>(call->ports[0]), core_get_bind_address(call->core));
}

// The direction must be set before this runs, since the log is created with it. The single
// reference set here belongs to the call's life and is dropped by call_set_state when the call
// ends.
void call_init_common(SipCall* call, SIPAddress* from, SIPAddress* to) {
  call->refcount = 1;
  call->state.store(CallIdle);
  call->start_time = now_s();
  call->media_start_time = 0;
  call->log = call_log_new(call->direction, from, to);
  call->log->user_datum = call->user_datum;
  choose_ports(call);
}

DataProvider* provider_of_kind(int kind) {
  for (int i = 0; i < core_data_provider_count(); ++i) {
    DataProvider* table = core_data_provider(i);
    if (table && table->kind == kind) return table;
  }
  return nullptr;
}

void create_channels(SipCall* call) {
  const int kinds[kCallStreamKinds] = {MediaAudio, MediaVideo, MediaData};
  for (int i = 0; i < kCallStreamKinds; ++i) {
    DataProvider* table = provider_of_kind(kinds[i]);
    // A kind without a provider leaves its channel null, so code that reads channels has to test
    // for that.
    if (!table) continue;
    auto* channel = new ProviderChannel();
    channel->kind = kinds[i];
    channel->ops = table;
    call->channels[i] = channel;
  }
}

void local_address_towards(SipCall* call, const SIPAddress* peer) {
  const char* domain = peer ? sip_address_get_domain(peer) : nullptr;
  local_ip_for(call->core, domain, call->local_address);
}

// Media set-up shared by both directions once the op and the log exist.
void finish_new_call(SipCall* call) {
  create_channels(call);
  // ICE has to come before the description: call_make_local_media offers ICE only when ice_link is
  // already set.
  if (call->params.ice) call_create_ice(call->core, call, 2);
  call_make_local_media(call);
}

void free_call(SipCall* call) {
  // A call that ended normally had its op disposed and cleared by complete_call; this covers one
  // dropped before that.
  if (call->op) sal_op_dispose(call->op);
  if (call->ping_op) sal_op_dispose(call->ping_op);
  for (MediaDescription* media : {call->local_media, call->negotiated_media})
    if (media) media_description_unref(media);
  call_stop_and_destroy_ice(call);
  // The streams are released while the channel records still exist; the records are deleted just
  // after.
  call_release_media_streams(call);
  for (ProviderChannel*& channel : call->channels) {
    delete channel;
    channel = nullptr;
  }
  osip_free(call->refer_to);
  if (call->ice_offer) sdp_message_free(call->ice_offer);
  // A call that never reached its end (refused before it was added) never handed its log over.
  if (call->log && call->state.load() != CallEnd && call->state.load() != CallError) call_log_destroy(call->log);
  delete call;
}

// An error outranks everything, so a declined call that ends in CallError is logged as aborted.
// Otherwise reason 3 gives declined, a log already marked missed stays missed, and the rest count
// as success.
int log_status_at_end(const SipCall* call, int state) {
  if (state == CallError) return CallAborted;
  if (call->reason == kDeclined) return CallDeclined;
  return call->log->status == CallMissed ? CallMissed : CallSuccess;
}

void complete_call(SipCall* call, int state) {
  CallCore* core = call->core;
  // This extra reference keeps the call alive through the log hand-over and the list removal,
  // until the matching call_unref at the end.
  call_ref(call);
  update_audio_bandwidth(core);
  // A connection_time of 0 means the call was never connected, and it is logged with duration 0
  // rather than the time since the epoch.
  const unsigned duration = call->connection_time ? static_cast<unsigned>(now_s() - call->connection_time) : 0;
  call_log_completed(core, call->log, log_status_at_end(call, state), call->params.video, duration);
  if (core->current_call == call) {
    engine_message("Resetting the current call");
    core->current_call = nullptr;
  }
  if (bctbx_list_find(core->calls, call)) {
    core->calls = bctbx_list_remove(core->calls, call);
    // An empty list is a null pointer, so friends are told the presence status only when the last
    // call has gone.
    if (!core->calls) core_notify_all_friends(core, static_cast<int>(core->presence_status));
  } else {
    engine_message("could not find the call into the list\n");
    engine_error("Could not remove the call from the list !!!");
  }
  if (call->op) sal_op_dispose(call->op);
  // Cleared so that free_call does not dispose the op a second time, and so that accessors which
  // test op see that it is gone.
  call->op = nullptr;
  call_unref(call);
}

// Our own writes: a compare-and-swap, so an ICE result written meanwhile is not torn.
void store_state(SipCall* call, int state) {
  int seen = call->state.load();
  // A failed exchange, which the weak form may also report without cause, reloads seen with the
  // current value, so the empty body just tries again.
  while (!call->state.compare_exchange_weak(seen, state)) {
  }
}

}  // namespace

const char* call_state_name(int state) {
  if (state < 0 || state >= static_cast<int>(sizeof kStateNames / sizeof kStateNames[0]) || !kStateNames[state])
    return "undefined state";
  return kStateNames[state];
}

CallParams create_default_call_parameters(CallCore* core) {
  CallParams params;
  // Default flags of 0 mean audio only. The video byte is derived from the final flags, as in
  // call_params_set_media_flags, so the two agree.
  params.media_flags = core->default_media_flags ? core->default_media_flags : static_cast<unsigned>(MediaAudio);
  params.ice = core->ice_enabled;
  params.turn = core->turn_enabled;
  params.srtp = core->srtp_for_new_calls;
  params.video = (params.media_flags & MediaVideo) ? 1 : 0;
  engine_message("create_default_call_parameters: video : %s, default %d , current %d", params.video ? "true" : "false",
                 core->default_media_flags, params.media_flags);
  return params;
}

SipCall* call_new_outgoing(CallCore* core, SIPAddress* from, SIPAddress* to, const CallParams* params) {
  auto* call = new SipCall();
  call->core = core;
  call->direction = CallOutgoing;
  call->op = sal_op_create(core->sal);
  sal_op_set_user_pointer(call->op, call);
  // The local address must be known before finish_new_call, which writes it into the media
  // description.
  local_address_towards(call, to);
  call_init_common(call, from, to);
  // The parameters are copied, so the caller keeps its own record. This has to precede
  // finish_new_call, which reads the ICE, SRTP, bandwidth and media flags from the call.
  call->params = *params;
  finish_new_call(call);
  // Runs after finish_new_call because the test works on the finished local description. A video
  // port of -1 stands for a call without video. The audio pair is held again once the test is
  // over.
  if (core->firewall_policy == 2) {
    const int video_port = (call->params.media_flags & MediaVideo) ? static_cast<int>(call->ports[1]) : -1;
    call->audio_port_hold.release();  // the test sends from the call's own ports
    stun_nat_test_description(core, call->local_media, static_cast<int>(call->ports[0]), video_port);
    call->audio_port_hold.hold(static_cast<int>(call->ports[0]), core_get_bind_address(call->core));
  }
  if (params->referring_call && params->referring_call->op) sal_op_copy_transfer_data(params->referring_call->op, call->op);
  return call;
}

// The call takes over op, which is disposed when the call ends or is freed. The peer here is from
// and our own side is to, the reverse of an outgoing call.
SipCall* call_new_incoming(CallCore* core, SIPAddress* from, SIPAddress* to, SalOp* op, bool ice) {
  auto* call = new SipCall();
  call->core = core;
  call->params = create_default_call_parameters(core);
  call->direction = CallIncoming;
  call->op = op;
  sal_op_set_user_pointer(op, call);
  if (core->ping_with_options) {
    call->ping_op = sal_op_create(core->sal);
    sal_op_set_route(call->ping_op, sal_op_get_origin(op));
    sal_op_set_user_pointer(call->ping_op, call);
    // Both texts are made before from is cleaned below, so the ping still carries the caller's
    // address with its parameters. It goes out in the name of the called side, towards the caller.
    char* called = sip_address_as_string(to);
    char* caller = sip_address_as_string(from);
    sal_ping(call->ping_op, called, caller);
    osip_free(called);
    osip_free(caller);
  }
  sip_address_clean(from);
  local_address_towards(call, from);
  call_init_common(call, from, to);
  if (!core->default_media_flags) call->params.media_flags |= MediaAudio;
  // Overrides the core's default with the caller's choice, and must be set before finish_new_call
  // decides whether to create the ICE link.
  call->params.ice = ice ? 1 : 0;
  finish_new_call(call);
  return call;
}

void call_ref(SipCall* call) { call->refcount++; }

// The last reference frees the call at once, so the pointer must not be used after this unless the
// caller holds another reference.
void call_unref(SipCall* call) {
  if (--call->refcount == 0) free_call(call);
}

void call_make_local_media(SipCall* call) {
  CallCore* core = call->core;
  // Our own address is from when we call and to when we are called; call_get_remote_address picks
  // the other one.
  const SIPAddress* own = call->direction == CallOutgoing ? call->log->from : call->log->to;
  LocalMediaParams media;
  media.local_address = call->local_address;
  const char* user = own ? sip_address_get_username(own) : nullptr;
  media.username = user ? user : "";
  media.media_flags = call->params.media_flags;
  media.audio_port = static_cast<int>(call->ports[0]);
  media.video_port = static_cast<int>(call->ports[1]);
  media.data_port = static_cast<int>(call->ports[2]);
  media.srtp = call->params.srtp != 0;
  media.ice = call->params.ice != 0 && call->ice_link != nullptr;
  media.bandwidth_limit_kbits = call->params.bandwidth;
  MediaDescription* old = call->local_media;
  // A renewed description keeps its session id and raises the version by one, which is how SDP
  // tells the peer that the same session changed: id 900, version 17 becomes id 900, version 18. A
  // first one draws both from 0 to 4095.
  const int id = old ? old->session_id : (std::rand() & 0xfff);
  const int version = old ? old->session_ver + 1 : (std::rand() & 0xfff);
  call->local_media = make_local_media_description(core, &media, version, id);
  if (old) media_description_unref(old);
}

void call_set_state(SipCall* call, int state, const char* message) {
  const int current = call->state.load();
  // Setting the current state again does nothing, so a repeated CallEnd neither completes the log
  // twice nor drops a second reference.
  if (state == current) return;
  engine_message("Call %p: moving from state %s to %s", static_cast<void*>(call), call_state_name(current),
                 call_state_name(state));
  CallCore* core = call->core;
  const bool ending = state == CallError || state == CallEnd;
  // CallRefered is only announced through the callback. The stored state stays what it was, for
  // example CallStreamsRunning, so the call carries on.
  if (state != CallRefered) store_state(call, state);
  // Completion runs before the callback: by the time the application hears of the end, the call
  // has left the core's list, its log is completed and its op is null.
  if (ending) complete_call(call, state);
  if (core->callbacks.call_state_changed)
    core->callbacks.call_state_changed(core, call, state, message, static_cast<int>(call->state_arg));
  // Drops the reference from creation only after the callback, which still gets a valid call.
  // Callers must not touch the call after setting an ending state unless they hold a reference.
  if (ending) call_unref(call);
}

bool call_set_ice_result(SipCall* call, bool succeeded) {
  int expected = CallStreamsRunning;
  // The strong exchange is needed because there is no retry: a spurious failure would lose the
  // result. If the core has meanwhile moved the call to CallEnd, say, that state stands.
  return call->state.compare_exchange_strong(expected, succeeded ? CallIceSucceeded : CallIceFailed);
}

int call_get_state(const SipCall* call) { return call->state.load(); }
int call_get_direction(const SipCall* call) { return call->direction; }
CallLog* call_get_log(const SipCall* call) { return call->log; }

const SIPAddress* call_get_remote_address(const SipCall* call) {
  return call->direction == CallIncoming ? call->log->from : call->log->to;
}

char* call_get_remote_address_as_string(const SipCall* call) {
  return sip_address_as_string(call_get_remote_address(call));
}

// The log has its own copy, taken at creation, so both are written to keep them equal.
void call_set_user_datum(SipCall* call, int datum) {
  call->user_datum = datum;
  call->log->user_datum = datum;
}

const CallParams* call_get_params(const SipCall* call) { return &call->params; }

// Works the values out afresh from the peer's description and stores them in the call, so a
// returned pointer shows the newest result. A call that has ended has no op and yields null.
const CurrentParams* call_get_current_params(SipCall* call) {
  const MediaDescription* remote = call->op ? sal_op_get_remote_media(call->op) : nullptr;
  if (!remote) return nullptr;
  const StreamDescription* secure_video = media_description_find_stream(remote, MEDIA_PROTO_RTP_SAVP, STREAM_VIDEO);
  const StreamDescription* video =
      secure_video ? secure_video : media_description_find_stream(remote, MEDIA_PROTO_RTP_AVP, STREAM_VIDEO);
  // A video line alone is not enough: port 0 is SDP's way of refusing a stream, and an inactive
  // one carries nothing.
  call->current_params.video = video && video->port != 0 && video->dir != STREAM_INACTIVE;
  const bool secure_audio = media_description_find_stream(remote, MEDIA_PROTO_RTP_SAVP, STREAM_AUDIO) != nullptr;
  const bool plain_audio = media_description_find_stream(remote, MEDIA_PROTO_RTP_AVP, STREAM_AUDIO) != nullptr;
  call->current_params.srtp = secure_video && (secure_audio || !plain_audio);
  return &call->current_params;
}

ProviderChannel* call_get_channel(const SipCall* call, int kind) {
  if (kind == MediaAudio) return call->channels[0];
  if (kind == MediaVideo) return call->channels[1];
  if (kind == MediaData) return call->channels[2];
  return nullptr;
}

// -1 covers both a missing channel and one whose channel_id was never set.
int call_get_audio_channel_id(const SipCall* call) {
  return call->channels[0] ? call->channels[0]->channel_id : -1;
}

int call_get_video_channel_id(const SipCall* call) {
  return call->channels[1] ? call->channels[1]->channel_id : -1;
}

int call_get_duration(const SipCall* call) {
  return call->connection_time ? static_cast<int>(now_s() - call->connection_time) : 0;
}

bool call_is_data_only(const SipCall* call) {
  return call_get_audio_channel_id(call) == -1 && call_get_video_channel_id(call) == -1 && call->channels[2] &&
         call->channels[2]->channel_id == 1;
}

bool call_get_auto_answer_requested(const SipCall* call) {
  return call->op && sal_op_get_auto_answer_asked(call->op);
}

bool call_get_recording(const SipCall* call) { return call->recording != 0; }
void call_set_recording(SipCall* call, bool recording) { call->recording = recording ? 1 : 0; }

CallParams* call_params_copy(const CallParams* params) { return new CallParams(*params); }
void call_params_destroy(CallParams* params) { delete params; }
unsigned call_params_get_media_flags(const CallParams* params) { return params->media_flags; }

// Flags and video byte must change together, so flags are to be set through here and not in the
// record directly.
void call_params_set_media_flags(CallParams* params, unsigned flags) {
  params->media_flags = flags;
  params->video = (flags & MediaVideo) ? 1 : 0;
}

bool call_params_get_video(const CallParams* params) { return params->video != 0; }

int call_get_data_relay_info(const SipCall* call, DataRelayInfo* info) {
  const MediaDescription* media = call->negotiated_media;
  const StreamDescription* stream = media ? media_description_find_stream(media, MEDIA_PROTO_RTP_AVP, STREAM_DATA) : nullptr;
  // On -1 the caller's info is left untouched.
  if (!stream) return -1;
  std::snprintf(info->local_address, sizeof info->local_address, "%s", call->local_media ? call->local_media->addr : "");
  info->local_port = static_cast<int>(call->ports[2] + (random_draw() & kPortMask) + 1024);
  // An address given for the stream itself wins; an empty one falls back to the address of the
  // whole description, as SDP's connection lines do.
  std::snprintf(info->remote_address, sizeof info->remote_address, "%s", stream->addr[0] ? stream->addr : media->addr);
  info->remote_port = stream->port;
  engine_message("Get udp relay socket info: comp %d %s:%d <----> %s:%d", 0, info->local_address, info->local_port,
                 info->remote_address, info->remote_port);
  return 0;
}
