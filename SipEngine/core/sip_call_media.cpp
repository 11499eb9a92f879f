// A call's media: the channels of the DataProviders set up, started, held and stopped from the
// negotiated description.
#include <cstdio>
#include <mutex>

#include "SipEngine/core/call_core.h"
#include "SipEngine/core/sip_call.h"
#include "SipEngine/core/stream_profile.h"
#include "SipEngine/sal/engine_log.h"
#include "platform/foundation/clock.h"

namespace {

// Turns a negotiated description into running provider channels and rebuilds them when it changes.
// call_update_media drives this: it drops an unchanged description, otherwise tears down the old
// streams, then has the channels created, connected and started. A channel_id of -1 marks a
// channel as not created, and the init, start and hold steps go by it. Plain RTP starts at once,
// while a call under ICE waits for its negotiation to complete. Tables, ports, profiles and
// channels all share the audio, video, data index.
const char* const kKindNames[kCallStreamKinds] = {"audio", "video", "data"};
const int kStreamTypes[kCallStreamKinds] = {STREAM_AUDIO, STREAM_VIDEO, STREAM_DATA};

int64_t now_s() { return platform::clock_now_ms() / 1000; }

// The secure stream wins when a description has both kinds.
const StreamDescription* negotiated_stream(const MediaDescription* media, int type) {
  const StreamDescription* stream = media_description_find_stream(media, MEDIA_PROTO_RTP_SAVP, type);
  return stream ? stream : media_description_find_stream(media, MEDIA_PROTO_RTP_AVP, type);
}

const char* remote_address_of(const MediaDescription* media, const StreamDescription* stream) {
  return stream->addr[0] ? stream->addr : media->addr;
}

const char* first_local_key(const SipCall* call, int type) {
  const StreamDescription* local = call->local_media ? negotiated_stream(call->local_media, type) : nullptr;
  return local ? local->crypto[0].key : "";
}

void connect_channel(SipCall* call, int index, const MediaDescription* media, const StreamDescription* stream,
                     int payload) {
  ProviderChannel* channel = call->channels[index];
  channel->ops->create(channel);
  const bool srtp = stream->proto == MEDIA_PROTO_RTP_SAVP;
  // Audio is the only kind with reserved ports. They are let go just before connect_info, so that
  // the provider can bind them.
  if (index == 0) call->audio_port_hold.release();
  stream_telephone_events(stream, &channel->telephone_event_send, &channel->telephone_event_receive);
  // The suite and the last key come from the peer's first crypto entry, the other key from our own
  // description. A plain stream passes suite 0 and null keys.
  channel->ops->connect_info(channel, static_cast<int>(call->ports[index]), remote_address_of(media, stream),
                             stream->port, payload, srtp, srtp ? stream->crypto[0].suite : 0,
                             srtp ? first_local_key(call, kStreamTypes[index]) : nullptr,
                             srtp ? stream->crypto[0].key : nullptr);
}

void init_media_stream(SipCall* call, int index) {
  const MediaDescription* media = call->negotiated_media;
  const StreamDescription* stream = negotiated_stream(media, kStreamTypes[index]);
  // In SDP a port of 0 means the stream was refused. Its channel stays uncreated, so the start and
  // hold steps pass over it.
  if (!stream || stream->dir == STREAM_INACTIVE || stream->port == 0) {
    engine_warning("No valid %s stream defined.", kKindNames[index]);
    return;
  }
  int payload = -1;
  // A restart comes through here again, so the previous profile is freed before it is replaced.
  if (call->profiles[index]) rtp_profile_destroy(call->profiles[index]);
  call->profiles[index] = make_stream_profile(call->core, media, stream, &payload);
  // Still -1 when no payload of the stream was accepted; the channel is then left unconnected.
  if (payload < 0) {
    engine_warning("No %s stream accepted ?", kKindNames[index]);
    return;
  }
  const PayloadType* pt = rtp_profile_get_payload(call->profiles[index], payload);
  engine_message("%s stream setup connect infomation, payload:%d mime:%s rate:%d bitrate:%d", kKindNames[index],
                 payload, pt && pt->mime_type ? pt->mime_type : "", pt ? pt->clock_rate : 0,
                 pt ? pt->normal_bitrate : 0);
  ProviderChannel* channel = call->channels[index];
  if (channel && channel->channel_id == -1) connect_channel(call, index, media, stream, payload);
}

void start_media_stream(SipCall* call, int index) {
  // A link that is neither negotiating nor complete, for example after a failed session start,
  // does not hold the stream back: the channel then starts over plain RTP.
  ProviderChannel* channel = call->channels[index];
  // Over ICE the channel starts once the negotiation completed; the ICE result starts it else.
  if (call->ice_link && call_ice_running_or_complete(call)) {
    if (channel && channel->channel_id >= 0 && call_ice_complete(call)) {
      channel->remote_fec = call->remote_fec;
      channel->ops->start(channel);
    }
    // Leaves even when nothing was started, so no plain RTP goes out during a negotiation.
    // call_start_ice_channels starts the channels afterwards.
    return;
  }
  if (!channel || channel->channel_id < 0) return;
  channel->ops->start(channel);
  CallCore* core = call->core;
  if (core->callbacks.media_streams_connected) core->callbacks.media_streams_connected(core, 0);
  if (index != 0 || !call->negotiated_media) return;
  const StreamDescription* stream = negotiated_stream(call->negotiated_media, STREAM_AUDIO);
  if (!stream) return;
  engine_message("Get udp relay socket info: comp %d %s:%d <----> %s:%d", 0,
                 call->local_media ? call->local_media->addr : "", call->ports[0],
                 remote_address_of(call->negotiated_media, stream), stream->port);
}

// The ICE worker hands received packets to the channels; it waits while they are made or deleted.
std::unique_lock<std::mutex> hold_ice_receiver(SipCall* call) {
  return call->ice_link ? std::unique_lock(call->ice_link->receive_mutex) : std::unique_lock<std::mutex>();
}

// Video, audio, then data: the order the channels are stopped and deleted in.
template <typename Action>
void each_channel_video_first(SipCall* call, Action action) {
  for (int index : {1, 0, 2})
    if (call->channels[index]) action(call->channels[index], index);
}

}  // namespace

void call_init_media_streams(SipCall* call) {
  if (call->media_start_time == 0) call->media_start_time = now_s();
  if (!call->negotiated_media) return;
  const auto receiver_held = hold_ice_receiver(call);
  for (int index = 0; index < kCallStreamKinds; ++index) init_media_stream(call, index);
  call->upload_bandwidth_at_setup = call->core->upload_bandwidth;
}

void call_start_media_streams(SipCall* call, bool all_muted, bool ringback) {
  if (call->media_start_time == 0) call->media_start_time = now_s();
  for (int index = 0; index < kCallStreamKinds; ++index) start_media_stream(call, index);
  call->all_muted = all_muted;
  call->ringback = ringback;
}

void call_stop_media_streams(SipCall* call) {
  each_channel_video_first(call, [](ProviderChannel* channel, int) { channel->ops->stop(channel); });
}

void call_release_media_streams(SipCall* call) {
  const auto receiver_held = hold_ice_receiver(call);
  each_channel_video_first(call, [](ProviderChannel* channel, int) {
    channel->ops->destroy(channel);
    channel->channel_id = -1;
  });
  for (RtpProfile*& profile : call->profiles) {
    if (profile) rtp_profile_destroy(profile);
    profile = nullptr;
  }
}

void call_hold_media_streams(SipCall* call, bool hold) {
  for (int index = 0; index < kCallStreamKinds; ++index) {
    ProviderChannel* channel = call->channels[index];
    if (!channel || channel->channel_id < 0) continue;
    channel->ops->hold(channel, hold);
    engine_message("%s stream set %s", kKindNames[index], hold ? "HOLD" : "RESUME");
  }
}

void call_update_media(CallCore* core, SipCall* call, MediaDescription* media) {
  // The new reference is taken before the old one is dropped, so passing the description the call
  // already holds does not free it.
  if (media) media_description_ref(media);
  call->media_pending = media == nullptr;
  MediaDescription* old = call->negotiated_media;
  if (call_get_audio_channel_id(call) >= 0) {
    // Streams are left running only if the description and the bandwidth are unchanged and they
    // were not started with ringback. Streams from incoming early media were started muted with
    // ringback, so they must restart even when the SDP stays the same.
    if (old && media && media_description_equals(old, media) &&
        core->upload_bandwidth == call->upload_bandwidth_at_setup && !call->ringback) {
      // Gives back the reference taken above, as the call keeps its old description.
      media_description_unref(media);
      engine_message("No need to restart streams, SDP is unchanged.");
      return;
    }
    if (old) engine_message("Media descriptions are different, need to restart the streams.");
    call_stop_media_streams(call);
    call_release_media_streams(call);
  }
  if (old) media_description_unref(old);
  call->negotiated_media = media;
  // A null description ends here, with the old streams torn down and media_pending set.
  if (!media) return;
  if (call_get_audio_channel_id(call) == -1) call_init_media_streams(call);
  // The state picks the flags: incoming early media starts muted with ringback, and outgoing early
  // media starts muted only if real_early_media is 0. In other states the streams start unmuted.
  const int state = call->state.load();
  if (state == CallIncomingEarlyMedia)
    call_start_media_streams(call, true, true);
  else
    call_start_media_streams(call, state == CallOutgoingEarlyMedia && !call->params.real_early_media, false);
}
