// The media engine's life cycle and audio channels over the voice engine.
#include "SipEngine/media/MediaEngineImpl.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "SipEngine/media/g729_glue.h"
#include "SipEngine/media/voice_trace_settings.h"
#include "deps/voiceengine/include/voe_audio_processing.h"
#include "deps/voiceengine/include/voe_codec.h"
#include "deps/voiceengine/include/voe_dtmf.h"
#include "deps/voiceengine/include/voe_encryption.h"
#include "deps/voiceengine/include/voe_external_media.h"
#include "deps/voiceengine/include/voe_file.h"
#include "deps/voiceengine/include/voe_hardware.h"
#include "deps/voiceengine/include/voe_neteq_stats.h"
#include "deps/voiceengine/include/voe_video_sync.h"
#include "deps/voiceengine/include/voe_volume_control.h"

namespace {

// Wraps the voice engine: Init creates it and takes its interfaces, the channel operations pass
// calls on to them, and Terminate gives everything back in the reverse sense. The interface
// pointers are usable only between Init and Terminate, so operations that need them test
// voice_engine_ first and return -1 without it. A channel is created with a default codec,
// connected, started, stopped and deleted. Its packets travel either through the engine's own
// sockets or through the shared transport_ object. The sample rate of the chosen codec is kept
// process-wide, outside any engine object.
constexpr int kDefaultAudioSampleRate = 16000;
// Atomic because the sound device may read it on another thread than the one choosing a codec. One
// value serves all channels, so the last choice counts.
std::atomic<int> audio_sample_rate{kDefaultAudioSampleRate};

// Gives back the reference that GetInterface took. Clearing the pointer makes a second release
// harmless, and null covers an interface that was never obtained.
template <typename Interface>
void release(Interface*& interface) {
  if (interface) interface->Release();
  interface = nullptr;
}

}  // namespace

// Built on the first call and shared from then on. Init reads the settings while creating the
// voice engine, so they have to be filled before it to count there.
VoiceTraceSettings& voice_trace_settings() {
  static VoiceTraceSettings settings;
  return settings;
}

int media_audio_sample_rate() { return audio_sample_rate.load(); }

MediaEngine* CreateMediaEngine() { return new MediaEngineImpl(); }

// Takes the pointer by reference, so a second call with the same variable finds null and returns
// 0.
int DeleteMediaEngine(MediaEngine*& engine) {
  if (!engine) return 0;
  delete engine;
  engine = nullptr;
  return 1;
}

// Covers an owner that deletes the engine without terminating it; after an explicit Terminate this
// does nothing.
MediaEngineImpl::~MediaEngineImpl() { Terminate(); }

int MediaEngineImpl::Init() {
  // A repeated call keeps the running engine and its channels.
  if (voice_engine_) return 0;
  voice_engine_ = webrtc::VoiceEngine::Create();
  if (!voice_engine_) return -1;
  const VoiceTraceSettings& trace = voice_trace_settings();
  // Tracing is set up before the interfaces are taken and the engine starts, so the start itself
  // can be traced.
  webrtc::VoiceEngine::SetTraceFilter(static_cast<unsigned int>(trace.filter));
  if (trace.file_set) webrtc::VoiceEngine::SetTraceFile(trace.file, false);
  if (trace.callback) webrtc::VoiceEngine::SetTraceCallback(static_cast<webrtc::TraceCallback*>(trace.callback));
  media_register_g729();
  TakeInterfaces();
  transport_ = std::make_unique<MyTransport>();
  encryption_object_ = std::make_unique<MyEncryption>();
  connection_observer_ = std::make_unique<ConnectionObserver>();
  // Registered ahead of base_->Init so that events raised during the start already reach this
  // object.
  base_->RegisterVoiceEngineObserver(*this);
  // Null means no external audio device: the voice engine makes its own. If this fails,
  // voice_engine_ stays set, so IsInitialized returns true and a new attempt needs Terminate
  // first.
  return base_->Init(nullptr);
}

bool MediaEngineImpl::IsInitialized() { return voice_engine_ != nullptr; }

int MediaEngineImpl::Terminate() {
  if (!voice_engine_) return 0;
  // Channels go with the voice engine's Terminate, before the hooks they point at.
  base_->Terminate();
  channels_without_events_.clear();
  connection_observer_.reset();
  transport_.reset();
  encryption_object_.reset();
  // The interfaces hold references to the voice engine, so they are released before Delete.
  ReleaseInterfaces();
  webrtc::VoiceEngine::Delete(voice_engine_);
  voice_engine_ = nullptr;
  return 0;
}

// Each interface taken here adds a reference; one added to this list needs its counterpart in
// ReleaseInterfaces.
void MediaEngineImpl::TakeInterfaces() {
  codec_ = webrtc::VoECodec::GetInterface(voice_engine_);
  external_media_ = webrtc::VoEExternalMedia::GetInterface(voice_engine_);
  volume_control_ = webrtc::VoEVolumeControl::GetInterface(voice_engine_);
  encryption_ = webrtc::VoEEncryption::GetInterface(voice_engine_);
  hardware_ = webrtc::VoEHardware::GetInterface(voice_engine_);
  video_sync_ = webrtc::VoEVideoSync::GetInterface(voice_engine_);
  network_ = webrtc::VoENetwork::GetInterface(voice_engine_);
  file_ = webrtc::VoEFile::GetInterface(voice_engine_);
  audio_processing_ = webrtc::VoEAudioProcessing::GetInterface(voice_engine_);
  base_ = webrtc::VoEBase::GetInterface(voice_engine_);
  rtp_rtcp_ = webrtc::VoERTP_RTCP::GetInterface(voice_engine_);
  dtmf_ = webrtc::VoEDtmf::GetInterface(voice_engine_);
  neteq_stats_ = webrtc::VoENetEqStats::GetInterface(voice_engine_);
}

void MediaEngineImpl::ReleaseInterfaces() {
  release(external_media_);
  release(encryption_);
  release(video_sync_);
  release(volume_control_);
  release(dtmf_);
  release(base_);
  release(codec_);
  release(network_);
  release(file_);
  release(hardware_);
  release(audio_processing_);
  release(neteq_stats_);
  release(rtp_rtcp_);
}

int MediaEngineImpl::CreateAudioChannel() {
  if (!voice_engine_) return -1;
  const int channel = base_->CreateChannel();
  if (channel >= 0) {
    // Codec 0 is the fallback for a payload type that ChooseSendCodec does not find.
    // audio_sample_rate is not touched here.
    webrtc::CodecInst first{};
    if (codec_->GetCodec(0, first) == 0) codec_->SetSendCodec(channel, first);
  }
  return channel;
}

// Past the first check the result is 0 whatever the voice engine's calls return. For an external
// channel the ports and the address are ignored, as its packets go through SetExternalTransport.
int MediaEngineImpl::SetAudioConnectInfo(int channel, int local_port, const char* remote_address, int remote_port,
                                         int payload_type, bool external) {
  if (!voice_engine_ || channel < 0) return -1;
  // Decided here, once per connection: a later SetEncryptionStatus does not alter a channel
  // already connected. The channels share one encryption object.
  if (scrambling_on_) encryption_->RegisterExternalEncryption(channel, *encryption_object_);
  if (!external) {
    // Bound first: a destination set before would open the sockets on every address meanwhile.
    base_->SetLocalReceiver(channel, local_port, webrtc::kVoEDefault, local_address_[0] ? local_address_ : nullptr,
                            nullptr);
    base_->SetSendDestination(channel, remote_port, remote_address, webrtc::kVoEDefault, webrtc::kVoEDefault);
  }
  ChooseSendCodec(channel, payload_type);
  return 0;
}

int MediaEngineImpl::SetLocalAddress(const char* address) {
  // snprintf cuts a text that is too long and still ends it with a NUL. Null and "" both store an
  // empty text, which SetAudioConnectInfo passes on as null.
  std::snprintf(local_address_, sizeof local_address_, "%s", address ? address : "");
  return 0;
}

// The first codec of the list with that payload type; none found keeps codec 0.
void MediaEngineImpl::ChooseSendCodec(int channel, int payload_type) {
  const int count = codec_->NumOfCodecs();
  for (int index = 0; index < count; ++index) {
    webrtc::CodecInst codec{};
    // Skips entries that cannot be read as well as those with another payload type.
    if (codec_->GetCodec(index, codec) != 0 || codec.pltype != payload_type) continue;
    codec_->SetSendCodec(channel, codec);
    // Payload type 8, PCMA, has a plfreq of 8000, so media_audio_sample_rate then returns 8000.
    // Without a match the rate of the previous choice stays.
    audio_sample_rate = codec.plfreq;
    return;
  }
}

int MediaEngineImpl::StartAudioChannel(int channel) {
  if (!voice_engine_ || channel < 0) return -1;
  // A sum does not short-circuit, so all five calls are made even if one fails, in no guaranteed
  // order. With results of 0 or -1, the total is 0 only when all succeed; two failures give -2, so
  // compare with 0 rather than -1.
  return rtp_rtcp_->SetRTCPStatus(channel, true) + base_->StartReceive(channel) + base_->StartPlayout(channel) +
         base_->StartSend(channel) + audio_processing_->SetRxNsStatus(channel, true, webrtc::kNsVeryHighSuppression);
}

int MediaEngineImpl::StopAudioChannel(int channel) {
  if (!voice_engine_ || channel < 0) return -1;
  rtp_rtcp_->SetRTCPStatus(channel, false);
  base_->StopReceive(channel);
  base_->StopPlayout(channel);
  // Only this result is reported; those of the three calls above are dropped.
  return base_->StopSend(channel);
}

int MediaEngineImpl::DeleteAudioChannel(int channel) {
  if (!voice_engine_ || channel < 0) return -1;
  // Stops the channel itself, so deleting works without a StopAudioChannel before.
  base_->StopReceive(channel);
  base_->StopPlayout(channel);
  base_->StopSend(channel);
  // Drops what is kept under this number, so that a later channel with the same number does not
  // inherit it.
  channels_without_events_.erase(channel);
  received_events_.Forget(channel);
  return base_->DeleteChannel(channel);
}

int MediaEngineImpl::SetAudioSRTP(int, int, const char*, const char*) { return 0; }

int MediaEngineImpl::SetEncryptionStatus(bool on) {
  scrambling_on_ = on;
  return 0;
}

int MediaEngineImpl::ReceivedRTPPacket(int channel, const void* packet, int length) {
  // A negative length is refused before the cast, which would turn -1 into 4294967295.
  if (!voice_engine_ || length < 0) return -1;
  return network_->ReceivedRTPPacket(channel, packet, static_cast<unsigned int>(length));
}

int MediaEngineImpl::ReceivedRTCPPacket(int channel, const void* packet, int length) {
  if (!voice_engine_ || length < 0) return -1;
  return network_->ReceivedRTCPPacket(channel, packet, static_cast<unsigned int>(length));
}

// Set takes no channel: one transport_ object serves the channels registered with it, and a new
// call replaces its functions and context for them all.
int MediaEngineImpl::SetExternalTransport(int channel, MediaSendFunction rtp, MediaSendFunction rtcp,
                                          void* context) {
  if (!voice_engine_) return -1;
  transport_->Set(rtp, rtcp, context);
  // The voice engine refuses a second registration on a channel, so an earlier one is removed
  // first. The result is ignored, as there may be none.
  network_->DeRegisterExternalTransport(channel);
  return network_->RegisterExternalTransport(channel, *transport_);
}

// Removes only the channel's registration; the functions and context stay stored in transport_.
int MediaEngineImpl::DeRegisterExternalTransport(int channel) {
  if (!voice_engine_) return -1;
  return network_->DeRegisterExternalTransport(channel);
}

int MediaEngineImpl::SetFECStatus(int channel, bool on) {
  if (!voice_engine_) return -1;
  // The -1 names no payload type for the redundant packets, so the voice engine keeps its own.
  return rtp_rtcp_->SetFECStatus(channel, on, -1);
}

// Without a voice engine the statistics are left unwritten, so read them only when the result is
// 0.
int MediaEngineImpl::GetRTCPStatistics(int channel, webrtc::CallStatistics& statistics) {
  if (!voice_engine_) return -1;
  return rtp_rtcp_->GetRTCPStatistics(channel, statistics);
}

int MediaEngineImpl::SetOnHoldStatus(int channel, bool on, webrtc::OnHoldModes mode) {
  if (!voice_engine_) return -1;
  return base_->SetOnHoldStatus(channel, on, mode);
}

// On -1 from the check below, on and mode keep the caller's values.
int MediaEngineImpl::GetOnHoldStatus(int channel, bool& on, webrtc::OnHoldModes& mode) {
  if (!voice_engine_) return -1;
  return base_->GetOnHoldStatus(channel, on, mode);
}

int MediaEngineImpl::RegisterRTCPObserver(me::ViERTCPObserver*) { return 0; }

int MediaEngineImpl::SendRtcpApp(int, unsigned char, unsigned int, const char*, unsigned short) { return -1; }
