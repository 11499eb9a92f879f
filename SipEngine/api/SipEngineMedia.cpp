// The facade's operations that reach the media engine: mutes, volumes, devices, audio
// processing, loudspeaker, FEC, the data channel and the video placeholders.
#include "SipEngine/api/SipEngineImpl.h"
#include "SipEngine/core/call_core.h"
#include "SipEngine/core/sip_call.h"
#include "SipEngine/media/MediaEngine.h"

namespace {

// Speech levels from the media engine are multiplied by this on their way to the caller, so an
// engine level of 7 is returned as 70.
constexpr int kLevelScale = 10;
constexpr int kMaxNoiseSuppressionLevel = 5;
constexpr unsigned char kRtcpAppSubtype = 3;
// The four letters are packed with the first in the top byte, giving 0x41424344, the order in
// which an RTCP APP packet carries its name field.
constexpr unsigned int kRtcpAppName = 'A' << 24 | 'B' << 16 | 'C' << 8 | 'D';

// The forwarders whose result is 0 whatever the media engine answered: -1 only before Init.
template <typename Operation>
int forward_ignoring_result(uint8_t initialised, Operation operation) {
  // The check comes before the operation runs, so a lambda that dereferences media_engine_ is not
  // entered before Init. The lambdas capture by reference, which holds because they run before
  // this function returns.
  if (!initialised) return -1;
  operation();
  return 0;
}

}  // namespace

// Folds three cases into -1: the engine is not initialised, there is no current call, or the
// call's own audio channel id is -1. The core is asked only once the engine is initialised.
int SipEngineImpl::current_audio_channel() {
  SipCall* call = initialised_ ? core_get_current_call(core_) : nullptr;
  return call ? call_get_audio_channel_id(call) : -1;
}

// -1 means only that there is no engine or no current call. If the call has no audio channel, the
// mute is skipped and the result is still 0.
int SipEngineImpl::MuteMic(int muted) {
  if (!initialised_ || !core_get_current_call(core_)) return -1;
  const int channel = current_audio_channel();
  if (channel >= 0) media_engine_->SetInputMute(channel, muted != 0);
  return 0;
}

// Works on the playout side of the current call's channel alone, whereas SetSpeakerVolume passes
// no channel and needs no call.
int SipEngineImpl::MuteSpeaker(int muted) {
  if (!initialised_ || !core_get_current_call(core_)) return -1;
  const int channel = current_audio_channel();
  if (channel >= 0) media_engine_->SetOutputMute(channel, muted != 0);
  return 0;
}

int SipEngineImpl::SetMTU(int mtu) {
  return forward_ignoring_result(initialised_, [&] { media_engine_->SetVideoMTU(mtu); });
}

int SipEngineImpl::SetLoudspeakerStatus(int on) {
  return forward_ignoring_result(initialised_, [&] { media_engine_->SetLoudspeakerStatus(on != 0); });
}

// The volume must not be negative: the cast to unsigned would turn -1 into 4294967295, and no
// range is checked here. The engine's answer is dropped, unlike in SetSpeakerVolume.
int SipEngineImpl::SetMicVolume(int volume) {
  return forward_ignoring_result(initialised_, [&] { media_engine_->SetMicVolume(static_cast<unsigned int>(volume)); });
}

int SipEngineImpl::SetSpeakerVolume(int volume) {
  return initialised_ ? media_engine_->SetSpeakerVolume(static_cast<unsigned int>(volume)) : -1;
}

// Like the other volume, level and count queries, this answers 0 rather than -1 before Init, so a
// caller cannot tell that case from a real 0.
int SipEngineImpl::GetMicVolume() { return initialised_ ? media_engine_->GetMicVolume() : 0; }

int SipEngineImpl::GetSpeakerVolume() { return initialised_ ? media_engine_->GetSpeakerVolume() : 0; }

int SipEngineImpl::GetSpeechInputLevel() {
  return initialised_ ? media_engine_->GetSpeechInputLevel() * kLevelScale : 0;
}

// The three arguments are ignored: the level is that of the current call's audio channel, and 0
// without a call.
int SipEngineImpl::GetSpeechOutputLevel(int, int, int) {
  if (!initialised_ || !core_get_current_call(core_)) return 0;
  return media_engine_->GetSpeechOutputLevel(current_audio_channel()) * kLevelScale;
}

int SipEngineImpl::GetNumOfPlayoutDevices() { return initialised_ ? media_engine_->GetNumOfPlayoutDevices() : 0; }

// No buffer sizes are passed, so name and id must be large enough for whatever the engine writes.
// A result of 0 does not prove that they were filled, because the engine's answer is dropped.
int SipEngineImpl::GetPlayoutDeviceName(int index, char* name, char* id) {
  return forward_ignoring_result(initialised_, [&] { media_engine_->GetPlayoutDeviceName(index, name, id); });
}

int SipEngineImpl::GetNumOfRecordingDevices() { return initialised_ ? media_engine_->GetNumOfRecordingDevices() : 0; }

int SipEngineImpl::GetRecordingDeviceName(int index, char* name, char* id) {
  return forward_ignoring_result(initialised_, [&] { media_engine_->GetRecordingDeviceName(index, name, id); });
}

int SipEngineImpl::GetRecordingDeviceStatus(int value) {
  return forward_ignoring_result(initialised_, [&] { media_engine_->GetRecordingDeviceStatus(value); });
}

int SipEngineImpl::GetPlayoutDeviceStatus(int value) {
  return forward_ignoring_result(initialised_, [&] { media_engine_->GetPlayoutDeviceStatus(value); });
}

int SipEngineImpl::SetRecordingDevice(int index) {
  return forward_ignoring_result(initialised_, [&] { media_engine_->SetRecordingDevice(index); });
}

int SipEngineImpl::SetPlayoutDevice(int index) {
  return forward_ignoring_result(initialised_, [&] { media_engine_->SetPlayoutDevice(index); });
}

int SipEngineImpl::SetEchoCancellation(int enabled) {
  return forward_ignoring_result(initialised_, [&] {
    // Switching on also selects AECM, WebRTC's echo control for mobile devices. Switching off
    // passes kEcUnchanged, so only the on/off state is altered and the mode stays as it was.
    media_engine_->SetEcStatus(enabled != 0, enabled ? webrtc::kEcAecm : webrtc::kEcUnchanged);
  });
}

int SipEngineImpl::SetAutoGainControl(int enabled) {
  return forward_ignoring_result(initialised_, [&] {
    // The same pattern as for echo: on selects the fixed digital gain mode, off leaves the chosen
    // mode alone.
    media_engine_->SetAgcStatus(enabled != 0, enabled ? webrtc::kAgcFixedDigital : webrtc::kAgcUnchanged);
  });
}

// Levels 0-5 select suppression modes 1-6; another level with the switch on changes nothing.
int SipEngineImpl::SetNoiseSuppression(int enabled, int level) {
  if (!initialised_) return -1;
  // Switching off does not look at level, so a caller may pass any value with it.
  if (!enabled) {
    media_engine_->SetNsStatus(false, webrtc::kNsUnchanged);
  } else if (level >= 0 && level <= kMaxNoiseSuppressionLevel) {
    // The 1 steps over kNsUnchanged, which is 0 in webrtc::NsModes, so that level 0 still picks a
    // real mode. The range check above keeps the cast from producing a value outside the enum.
    media_engine_->SetNsStatus(true, static_cast<webrtc::NsModes>(level + 1));
  }
  return 0;
}

int SipEngineImpl::SetAudioFEC(int enabled) {
  if (!initialised_) return -1;
  // Stored before the channel is looked up, so the setting is kept even when the method then
  // returns -1 for want of a call or an audio channel.
  audio_fec_ = enabled;
  const int channel = current_audio_channel();
  if (channel < 0) return -1;
  return media_engine_->SetFECStatus(channel, enabled != 0);
}

// The bytes go through the current call's MediaData channel and not through the media engine. The
// first argument is ignored, and with a call the result is whatever data_provider_send answers.
int SipEngineImpl::SendData(int, const unsigned char* buffer, int length) {
  SipCall* call = initialised_ ? core_get_current_call(core_) : nullptr;
  if (!call) return -1;
  return data_provider_send(call_get_channel(call, MediaData), buffer, length);
}

int SipEngineImpl::SendRtcpApp(int channel, int value, int kind) {
  if (!initialised_) return -1;
  // The byte order matches what VIE_RTCP_Callback reads: kind first, then value. Kind 1 with value
  // -1 is sent as 01 ff 00 00 and read back there as a started swap of camera -1, so value must
  // fit a signed byte. The two zeros fill the data to four bytes, since RTCP APP data comes in
  // 32-bit units.
  const char data[4] = {static_cast<char>(kind), static_cast<char>(value), 0, 0};
  return media_engine_->SendRtcpApp(channel, kRtcpAppSubtype, kRtcpAppName, data, sizeof data);
}

// Video: no video channel ever exists, so these reach placeholders only.

int SipEngineImpl::SetVideoCaptureParam(int width, int height) {
  return initialised_ ? media_engine_->SetVideoCaptureParam(width, height) : -1;
}

int SipEngineImpl::GetNumOfCaptureDevices() { return initialised_ ? media_engine_->GetNumOfCaptureDevices() : 0; }

int SipEngineImpl::GetCaptureDeviceName(int index, char* name, int name_length, char* id, int id_length) {
  return initialised_ ? media_engine_->GetCaptureDeviceName(index, name, name_length, id, id_length) : -1;
}

int SipEngineImpl::SetCaptureDevice(int index) { return initialised_ ? media_engine_->SetCaptureDevice(index) : -1; }

// A swap needs a video channel, which this system never has.
int SipEngineImpl::SwapCamera(int) { return -1; }

int SipEngineImpl::StartVideoChannel(int a, int b, int c) {
  if (!initialised_) return -1;
  // Rendering is started before capture, and its result is dropped: the caller sees only the
  // answer of StartVideoCapture. StopVideoChannel follows the same order and rule.
  media_engine_->StartVideoRender(a, b, c);
  return media_engine_->StartVideoCapture(a, b, c);
}

int SipEngineImpl::UpdateVideoChannel(int a, int b, int c) {
  if (!initialised_) return -1;
  media_engine_->UpdateVideoRender(a, b, c);
  media_engine_->UpdateVideoCapture(a, b, c);
  return 0;
}

int SipEngineImpl::StopVideoChannel() {
  if (!initialised_) return -1;
  media_engine_->StopVideoRender();
  return media_engine_->StopVideoCapture();
}

int SipEngineImpl::SetVideoOption(int option) {
  return forward_ignoring_result(initialised_, [&] { media_engine_->SetVideoOption(option); });
}

int SipEngineImpl::SetVideoChannelOption(int option) {
  return initialised_ ? media_engine_->SetVideoChannelOption(option) : -1;
}

// Kinds 1 and 2 are queries that use a and b. Kinds 0 and 3 are commands that stop and start video
// sending and ignore both, so calling this method can change state.
int SipEngineImpl::GetVideoStatistics(int kind, int a, int b) {
  if (!initialised_) return -1;
  switch (kind) {
    case 0:
      return media_engine_->StopVideoSend(-1);
    case 1:
      return media_engine_->GetVideoReceiveStatistics(a, b);
    case 2:
      return media_engine_->GetVideoSendStatistics(a, b);
    case 3:
      return media_engine_->StartVideoSend(-1);
    default:
      return -1;
  }
}

int SipEngineImpl::StartLocalVideo(int a, int b, int size_index, int d) {
  return initialised_ ? media_engine_->StartLocalVideo(a, b, size_index, d) : -1;
}

int SipEngineImpl::StopLocalVideo() { return initialised_ ? media_engine_->StopLocalVideo() : -1; }

int SipEngineImpl::StartRemoteVideo(int a, int b, int c) {
  return initialised_ ? media_engine_->StartRemoteVideo(a, b, c) : -1;
}

int SipEngineImpl::StopRemoteVideo() { return initialised_ ? media_engine_->StopRemoteVideo() : -1; }

int SipEngineImpl::SetVideoParam(int value) { return initialised_ ? media_engine_->SetVideoParam(value) : -1; }
