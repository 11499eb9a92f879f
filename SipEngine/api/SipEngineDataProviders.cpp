// The three DataProviders: one set of functions, each dispatching on the table's kind.
#include "SipEngine/api/SipEngineDataProviders.h"

#include "SipEngine/api/ExternalDataTransport.h"
#include "SipEngine/api/SipEngineImpl.h"
#include "SipEngine/core/call_core.h"
#include "SipEngine/core/sip_call.h"
#include "SipEngine/media/MediaEngine.h"

namespace {

// A fixed id, because data channels are not created by the media engine. Any id of 0 or more means
// the channel exists; -1 means it does not.
constexpr int kDataChannelId = 1;
constexpr int kVideoPayload = 99;
constexpr int kDataPayload = 115;
constexpr int kVideoClockRate = 90000;
constexpr int kDataClockRate = 8000;
constexpr int kFixedBitrate = 128000;

// The tag travels with each packet handed to the ICE send hook and comes back in received_packet,
// where it separates RTP from RTCP.
enum StreamTag { TagAudioRtp = 1, TagAudioRtcp = 2, TagVideoRtp = 3, TagVideoRtcp = 4, TagData = 5 };

// The core is given the addresses of these tables and cannot forget them, so they need static
// storage and must outlast every engine.
DataProvider audio_table;
DataProvider data_table;
DataProvider video_table;
bool tables_registered = false;

ProviderOwner* owner_of(const ProviderChannel* channel) { return static_cast<ProviderOwner*>(channel->ops->owner); }

MediaEngine* media_of(const ProviderChannel* channel) {
  ProviderOwner* owner = owner_of(channel);
  return owner ? owner->media_engine : nullptr;
}

// The data table's owner slot holds the host's transport itself, not a ProviderOwner. It is null
// when no transport was registered at the last Init, so callers test it before each event.
ExternalDataTransport* data_transport_of(const ProviderChannel* channel) {
  return static_cast<ExternalDataTransport*>(channel->ops->owner);
}

// Audio asks the media engine and counts 0 while there is none; video and data each offer the
// single codec that codec_info describes.
int codec_count(DataProvider* table) {
  switch (table->kind) {
    case MediaAudio: {
      auto* owner = static_cast<ProviderOwner*>(table->owner);
      return owner && owner->media_engine ? owner->media_engine->GetNumOfCodecs() : 0;
    }
    case MediaVideo:
    case MediaData: return 1;
    default: return 0;
  }
}

void fixed_codec(const char* codec, int number, int rate, const char** name, int* payload_type, int* clock_rate,
                 int* bitrate) {
  *name = codec;
  *payload_type = number;
  *clock_rate = rate;
  *bitrate = kFixedBitrate;
}

// For video and data the index plays no part, as each has one fixed entry: H264 as 99 at 90000,
// RUDP as 115 at 8000. Audio entries come from the media engine, and the result is -1 when there
// is none or when it refuses the index.
int codec_info(DataProvider* table, int index, const char** name, int* payload_type, int* clock_rate,
               int* channels, int* bitrate) {
  if (table->kind == MediaVideo) {
    fixed_codec("H264", kVideoPayload, kVideoClockRate, name, payload_type, clock_rate, bitrate);
    return 0;
  }
  if (table->kind == MediaData) {
    fixed_codec("RUDP", kDataPayload, kDataClockRate, name, payload_type, clock_rate, bitrate);
    return 0;
  }
  auto* owner = static_cast<ProviderOwner*>(table->owner);
  // The core copies the name at once; the record lives until this thread's next call.
  static thread_local webrtc::CodecInst codec;
  if (!owner || !owner->media_engine || owner->media_engine->GetCodec(index, codec) != 0) return -1;
  *name = codec.plname;
  *payload_type = codec.pltype;
  *clock_rate = codec.plfreq;
  *channels = codec.channels;
  *bitrate = codec.rate;
  return 0;
}

int create_channel(ProviderChannel* channel) {
  // A second create keeps the existing channel; only an id below 0 leads to a new one.
  if (channel->channel_id >= 0) return 0;
  MediaEngine* media = media_of(channel);
  switch (channel->kind) {
    case MediaAudio:
      // Without a media engine the id stays -1, and start, stop, hold and delete then return at
      // once.
      channel->channel_id = media ? media->CreateAudioChannel() : -1;
      engine_message("DP create audio channel %d", channel->channel_id);
      break;
    case MediaData:
      channel->channel_id = kDataChannelId;
      engine_message("DP create data channel %d", channel->channel_id);
      break;
    case MediaVideo:
      channel->channel_id = media ? media->CreateVideoChannel() : -1;
      engine_message("DP create video channel %d", channel->channel_id);
      break;
  }
  return 0;
}

void delete_audio_channel(ProviderChannel* channel, MediaEngine* media, SipEngineImpl* engine) {
  // A recording always ends with its call.
  if (engine && engine->IsRecording()) engine->StopRecording(0, 0, 0);
  // FEC is switched off under the same test start_audio_channel uses to switch it on. This has to
  // come before DeleteAudioChannel, since it still names the channel by its id.
  if (engine && engine->GetAudioFEC() && channel->remote_fec) media->SetFECStatus(channel->channel_id, false);
  media->DeleteAudioChannel(channel->channel_id);
  engine_message("DP delete audio channel %d", channel->channel_id);
}

int delete_channel(ProviderChannel* channel) {
  if (channel->channel_id < 0) return 0;
  MediaEngine* media = media_of(channel);
  if (channel->kind == MediaAudio && media) {
    delete_audio_channel(channel, media, owner_of(channel)->engine);
  } else if (channel->kind == MediaData) {
    engine_message("DP delete data channel %d", channel->channel_id);
  } else if (channel->kind == MediaVideo && media) {
    // start_channel starts sending as a step of its own, and stop_channel does not end it, so it
    // is ended here before the channel goes.
    media->StopVideoSend(channel->channel_id);
    media->DeleteVideoChannel(channel->channel_id);
  }
  // Reset even when the media engine is already gone. A repeated delete then does nothing, and
  // create_channel can make a new channel in the same record.
  channel->channel_id = -1;
  return 0;
}

int hold_channel(ProviderChannel* channel, bool on) {
  MediaEngine* media = media_of(channel);
  // Data channels have no hold state; for them, and for channels not yet created, the request
  // counts as done.
  if (channel->channel_id < 0 || channel->kind == MediaData || !media) return 0;
  const char* action = on ? "hold" : "unhold";
  if (channel->kind == MediaAudio) {
    // Mode 0: neither sending nor playing while held.
    media->SetOnHoldStatus(channel->channel_id, on, webrtc::kHoldSendAndPlay);
    engine_message("DP %s audio channel %d", action, channel->channel_id);
  } else {
    if (on) {
      media->HoldVideoChannel(channel->channel_id);
    } else {
      media->UnholdVideoChannel(channel->channel_id);
    }
    engine_message("DP %s video channel %d", action, channel->channel_id);
  }
  return 0;
}

// The context is the ProviderChannel that connect_channel gave to the media engine, so that record
// must stay alive as long as the engine may send on it. Without an ICE link or a hook nothing is
// sent, and the result is 0 either way.
int send_on_ice(void* context, const void* packet, int length, int audio_tag, int video_tag) {
  auto* channel = static_cast<ProviderChannel*>(context);
  if (channel->ice_link && channel->send_hook)
    channel->send_hook(channel->ice_link, channel->kind == MediaAudio ? audio_tag : video_tag,
                       static_cast<const unsigned char*>(packet), length);
  return 0;
}

int send_rtp(void* context, const void* packet, int length) {
  return send_on_ice(context, packet, length, TagAudioRtp, TagVideoRtp);
}

// The channel's kind picks the tag: an RTCP packet leaves with tag 2 on an audio channel and with
// tag 4 on a video channel.
int send_rtcp(void* context, const void* packet, int length) {
  return send_on_ice(context, packet, length, TagAudioRtcp, TagVideoRtcp);
}

// Telephone events travel under the numbers the call negotiated, or not at all without one.
void connect_telephone_events(const ProviderChannel* channel, MediaEngine* media) {
  const int id = channel->channel_id;
  // The numbers are set even when negative, so the media engine does not keep those of an earlier
  // connect.
  media->SetTelephoneEventPayloadType(id, channel->telephone_event_send, channel->telephone_event_receive);
  if (channel->telephone_event_send < 0)
    engine_message("audio channel %d: no telephone-event negotiated, RFC2833 dtmf is not sent", id);
  else
    engine_message("audio channel %d: telephone-event sent as %d, received as %d", id, channel->telephone_event_send,
                   channel->telephone_event_receive);
}

// Shared by the three kinds, so every call must pass the same seven arguments in this order: kind,
// channel, local port, remote address, remote port, mode, payload number.
constexpr const char* kConnectInfoLog =
    "Set %s DP connect info: \nchannel=%d \nlocal_port=%d \nrem_addr=%s:%d, \nmode=%s \npayload=%d";

// The channel's ice_link decides the route. With one, the media engine sends through send_rtp and
// send_rtcp; without one, it works from the ports and address given here. In both cases the
// transport and the SRTP keys are set before the connect info.
int connect_channel(ProviderChannel* channel, int local_port, const char* remote_address, int remote_port,
                    int payload_type, bool srtp, int crypto_suite, const char* local_key, const char* remote_key) {
  MediaEngine* media = media_of(channel);
  const int id = channel->channel_id;
  const bool external = channel->ice_link != nullptr;
  const char* mode = external ? "ICE" : "RTP";
  if (channel->kind == MediaAudio && media) {
    if (external && id >= 0) media->SetExternalTransport(id, send_rtp, send_rtcp, channel);
    if (srtp) media->SetAudioSRTP(id, crypto_suite, local_key, remote_key);
    media->SetAudioConnectInfo(id, local_port, remote_address, remote_port, payload_type, external);
    engine_message(kConnectInfoLog, "audio", id, local_port, remote_address, remote_port, mode, payload_type);
    connect_telephone_events(channel, media);
  } else if (channel->kind == MediaData && id >= 0) {
    // Nothing is connected for data at this point, only logged; the host's transport hears of the
    // channel in start_channel.
    engine_message(kConnectInfoLog, "rudp", id, local_port, remote_address, remote_port, mode, payload_type);
  } else if (channel->kind == MediaVideo && id >= 0 && media) {
    if (external) media->SetVideoExternalTransport(id, send_rtp, send_rtcp, channel);
    if (srtp) media->SetVideoSRTP(id, crypto_suite, local_key, remote_key);
    // Video does not use the payload_type argument: it connects with 99, the number codec_info
    // reports for H264.
    media->SetVideoConnectInfo(id, local_port, remote_address, remote_port, kVideoPayload, external);
    engine_message(kConnectInfoLog, "video", id, local_port, remote_address, remote_port, mode, kVideoPayload);
  }
  return 0;
}

void start_audio_channel(ProviderChannel* channel, MediaEngine* media, SipEngineImpl* engine) {
  // FEC needs both sides: the engine's own setting and the channel's remote_fec. It is set before
  // the audio channel starts.
  if (engine && engine->GetAudioFEC() && channel->remote_fec) {
    media->SetFECStatus(channel->channel_id, true);
    engine_message("Enable Voice FEC");
  }
  media->StartAudioChannel(channel->channel_id);
  engine_message("DataProvider connect audio channel %d", channel->channel_id);
}

int start_channel(ProviderChannel* channel) {
  if (channel->channel_id < 0) return 0;
  MediaEngine* media = media_of(channel);
  if (channel->kind == MediaAudio && media) {
    start_audio_channel(channel, media, owner_of(channel)->engine);
  } else if (channel->kind == MediaData) {
    // Tells the host that it may use the channel; without a registered transport the start is only
    // logged.
    if (ExternalDataTransport* transport = data_transport_of(channel)) transport->OnConnected(channel->channel_id);
    engine_message("DataProvider connect data channel %d", channel->channel_id);
  } else if (channel->kind == MediaVideo && media) {
    media->StartVideoChannel(channel->channel_id);
    media->StartVideoSend(channel->channel_id);
    engine_message("DataProvider connect video channel %d", channel->channel_id);
  }
  return 0;
}

// Stopping keeps the channel id, so the same channel can be started again; delete_channel is what
// gives the id up.
int stop_channel(ProviderChannel* channel) {
  if (channel->channel_id < 0) return 0;
  MediaEngine* media = media_of(channel);
  if (channel->kind == MediaAudio && media) {
    media->StopAudioChannel(channel->channel_id);
    engine_message("DataProvider disconnect audio channel %d", channel->channel_id);
  } else if (channel->kind == MediaData) {
    if (ExternalDataTransport* transport = data_transport_of(channel)) transport->OnDisconnected(channel->channel_id);
    engine_message("DataProvider disconnect data channel %d", channel->channel_id);
  } else if (channel->kind == MediaVideo && media) {
    media->StopVideoChannel(channel->channel_id);
    engine_message("DataProvider disconnect video channel %d", channel->channel_id);
  }
  return 0;
}

// Gives -1 when there is no channel, no media engine or no known kind. A data packet counts as
// taken, with 0, even when no transport is there to receive it.
int received_packet(ProviderChannel* channel, int stream_tag, const unsigned char* packet, int length) {
  if (channel->channel_id < 0) return -1;
  if (channel->kind == MediaData) {
    if (ExternalDataTransport* transport = data_transport_of(channel))
      transport->OnDataReceived(channel->channel_id, packet, length);
    return 0;
  }
  MediaEngine* media = media_of(channel);
  if (!media) return -1;
  // Only the RTP tag is compared, and any other tag is handled as RTCP. On an audio channel tag 1
  // goes to ReceivedRTPPacket and tag 2 to ReceivedRTCPPacket.
  if (channel->kind == MediaAudio)
    return stream_tag == TagAudioRtp ? media->ReceivedRTPPacket(channel->channel_id, packet, length)
                                     : media->ReceivedRTCPPacket(channel->channel_id, packet, length);
  if (channel->kind == MediaVideo)
    return stream_tag == TagVideoRtp ? media->ReceivedVideoRTPPacket(channel->channel_id, packet, length)
                                     : media->ReceivedVideoRTCPPacket(channel->channel_id, packet, length);
  return -1;
}

// The initialiser is positional, so its order must follow the members of DataProvider. The owner
// starts as null and is filled in by sip_engine_register_data_providers.
void fill_table(DataProvider& table, int kind) {
  table = DataProvider{codec_count, codec_info,   create_channel, delete_channel,  hold_channel, connect_channel,
                       start_channel, stop_channel, received_packet, kind,          nullptr};
}

}  // namespace

// The first call fills and registers the tables; later calls, from this engine or another, only
// change the owner pointers. A second engine's Init therefore takes the providers over, and hands
// them back if its core does not start.
void sip_engine_register_data_providers(ProviderOwner* owner, ExternalDataTransport* data_transport,
                                        SipEngineImpl* engine) {
  if (!tables_registered) {
    fill_table(audio_table, MediaAudio);
    fill_table(data_table, MediaData);
    fill_table(video_table, MediaVideo);
  }
  // Set before registration, because fill_table leaves the owner null and the core would otherwise
  // be given a table without one.
  audio_table.owner = owner;
  if (!tables_registered) core_register_data_provider(&audio_table);
  // From here on log lines go to this engine's observer, those of the remaining registrations
  // included.
  sip_engine_set_current(engine);
  data_table.owner = data_transport;
  if (!tables_registered) core_register_data_provider(&data_table);
  video_table.owner = owner;
  if (!tables_registered) core_register_data_provider(&video_table);
  // Set last, since each registration above still tests the flag to recognise the first call.
  tables_registered = true;
}

int data_provider_send(ProviderChannel* data_channel, const unsigned char* packet, int length) {
  if (!data_channel) return -2;
  if (!data_channel->ice_link || !data_channel->send_hook) return -3;
  // The hook's outcome is not examined, so the 0 below means the packet was handed over, not that
  // it arrived.
  data_channel->send_hook(data_channel->ice_link, TagData, packet, length);
  return 0;
}
