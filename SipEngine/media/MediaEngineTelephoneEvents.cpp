// DTMF of a channel: the local tone, telephone events out under the number the call negotiated,
// and the events that arrive, under our number, for the main thread to take.
#include <strings.h>

#include "SipEngine/media/MediaEngineImpl.h"
#include "deps/voiceengine/include/voe_codec.h"
#include "deps/voiceengine/include/voe_dtmf.h"

namespace {

constexpr int kMaxPayloadType = 127;

bool find_telephone_event_codec(webrtc::VoECodec* codecs, webrtc::CodecInst& event) {
  const int count = codecs->NumOfCodecs();
  for (int index = 0; index < count; ++index)
    if (codecs->GetCodec(index, event) == 0 && strcasecmp(event.plname, "telephone-event") == 0) return true;
  return false;
}

}  // namespace

int MediaEngineImpl::SendDtmf(int channel, int event, bool out_of_band, bool play_locally) {
  constexpr int kToneMs = 160;
  constexpr int kAttenuationDb = 10;
  if (!voice_engine_) return -1;
  if (play_locally) dtmf_->PlayDtmfTone(event, kToneMs, kAttenuationDb);
  if (out_of_band && channels_without_events_.count(channel) > 0) return -1;
  return dtmf_->SendTelephoneEvent(channel, event, out_of_band, kToneMs, kAttenuationDb);
}

int MediaEngineImpl::SetTelephoneEventPayloadType(int channel, int send_type, int receive_type) {
  if (!voice_engine_ || channel < 0 || send_type > kMaxPayloadType || receive_type > kMaxPayloadType) return -1;
  const int received = SetReceivedTelephoneEventType(channel, receive_type);
  if (send_type < 0) {
    channels_without_events_.insert(channel);
    return received;
  }
  channels_without_events_.erase(channel);
  return dtmf_->SetSendTelephoneEventPayloadType(channel, static_cast<unsigned char>(send_type)) == 0 ? received : -1;
}

// Events arrive under receive_type, or under no number at all with -1: then a packet of the
// engine's own event number is the peer's, of some other payload.
int MediaEngineImpl::SetReceivedTelephoneEventType(int channel, int receive_type) {
  webrtc::CodecInst event{};
  if (!find_telephone_event_codec(codec_, event)) return -1;
  event.pltype = receive_type < 0 ? -1 : receive_type;
  if (codec_->SetRecPayloadType(channel, event) != 0) return -1;
  if (receive_type < 0) return dtmf_->DeRegisterTelephoneEventDetection(channel);
  return dtmf_->RegisterTelephoneEventDetection(channel, webrtc::kOutOfBand, received_events_);
}

int MediaEngineImpl::TakeReceivedTelephoneEvent(int channel) { return received_events_.Take(channel); }
