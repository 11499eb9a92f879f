// The media engine's sound-device, volume, level and audio-processing operations. In this voice
// engine the device choice and the volumes are not supported: those calls give -1 (or 0 for the
// ones that read into a local) and change nothing.
#include "SipEngine/media/MediaEngineImpl.h"
#include "deps/voiceengine/include/voe_audio_processing.h"
#include "deps/voiceengine/include/voe_codec.h"
#include "deps/voiceengine/include/voe_hardware.h"
#include "deps/voiceengine/include/voe_volume_control.h"

// As in the other operations here, voice_engine_ stands for all the interface pointers: Init takes
// them and Terminate releases them, so they may be used only while it is set.
int MediaEngineImpl::SetEcStatus(bool enable, webrtc::EcModes mode) {
  return voice_engine_ ? audio_processing_->SetEcStatus(enable, mode) : -1;
}

int MediaEngineImpl::SetAgcStatus(bool enable, webrtc::AgcModes mode) {
  return voice_engine_ ? audio_processing_->SetAgcStatus(enable, mode) : -1;
}

int MediaEngineImpl::SetNsStatus(bool enable, webrtc::NsModes mode) {
  return voice_engine_ ? audio_processing_->SetNsStatus(enable, mode) : -1;
}

// Gives 0 rather than -1 without an engine, so a loop over the codecs simply does not run.
int MediaEngineImpl::GetNumOfCodecs() { return voice_engine_ ? codec_->NumOfCodecs() : 0; }

int MediaEngineImpl::GetCodec(int index, webrtc::CodecInst& codec) {
  return voice_engine_ ? codec_->GetCodec(index, codec) : -1;
}

int MediaEngineImpl::SetSpeakerVolume(unsigned int volume) {
  return voice_engine_ ? volume_control_->SetSpeakerVolume(volume) : -1;
}

int MediaEngineImpl::SetMicVolume(unsigned int volume) {
  return voice_engine_ ? volume_control_->SetMicVolume(volume) : -1;
}

// The voice engine's result is dropped and only the local is returned, so a 0 may mean silence, a
// failed read or no engine. GetMicVolume and the two level readers work the same way.
int MediaEngineImpl::GetSpeakerVolume() {
  unsigned int volume = 0;
  if (voice_engine_) volume_control_->GetSpeakerVolume(volume);
  return static_cast<int>(volume);
}

int MediaEngineImpl::GetMicVolume() {
  unsigned int volume = 0;
  if (voice_engine_) volume_control_->GetMicVolume(volume);
  return static_cast<int>(volume);
}

int MediaEngineImpl::GetSpeechInputLevel() {
  unsigned int level = 0;
  if (voice_engine_) volume_control_->GetSpeechInputLevel(level);
  return static_cast<int>(level);
}

int MediaEngineImpl::GetSpeechOutputLevel(int channel) {
  unsigned int level = 0;
  if (voice_engine_) volume_control_->GetSpeechOutputLevel(channel, level);
  return static_cast<int>(level);
}

int MediaEngineImpl::SetInputMute(int channel, bool mute) {
  return voice_engine_ ? volume_control_->SetInputMute(channel, mute) : -1;
}

// Output is muted by scaling the channel's volume to 0.0, and unmuting sets the scale to 1.0. Any
// other scale the channel had is therefore not restored. SetInputMute uses a real mute switch
// instead.
int MediaEngineImpl::SetOutputMute(int channel, bool mute) {
  return voice_engine_ ? volume_control_->SetChannelOutputVolumeScaling(channel, mute ? 0.0f : 1.0f) : -1;
}

// A failed query is not reported; the caller sees the count left in the local, which starts at 0.
int MediaEngineImpl::GetNumOfPlayoutDevices() {
  int devices = 0;
  if (voice_engine_) hardware_->GetNumOfPlayoutDevices(devices);
  return devices;
}

int MediaEngineImpl::GetNumOfRecordingDevices() {
  int devices = 0;
  if (voice_engine_) hardware_->GetNumOfRecordingDevices(devices);
  return devices;
}

// Both buffers must hold 128 bytes. The sizes in the signature are not enforced, since C++ passes
// such arrays as plain pointers. Without an engine neither buffer is written, so check the result
// before reading them.
int MediaEngineImpl::GetRecordingDeviceName(int index, char name[128], char id[128]) {
  return voice_engine_ ? hardware_->GetRecordingDeviceName(index, name, id) : -1;
}

int MediaEngineImpl::GetPlayoutDeviceName(int index, char name[128], char id[128]) {
  return voice_engine_ ? hardware_->GetPlayoutDeviceName(index, name, id) : -1;
}

// The argument is ignored and the availability flag is discarded. The result says whether the
// query worked, not whether the device is available; GetRecordingDeviceStatus does the same.
int MediaEngineImpl::GetPlayoutDeviceStatus(int) {
  bool available = false;
  return voice_engine_ ? hardware_->GetPlayoutDeviceStatus(available) : -1;
}

int MediaEngineImpl::GetRecordingDeviceStatus(int) {
  bool available = false;
  return voice_engine_ ? hardware_->GetRecordingDeviceStatus(available) : -1;
}

int MediaEngineImpl::SetPlayoutDevice(int index) {
  return voice_engine_ ? hardware_->SetPlayoutDevice(index) : -1;
}

// Recording always asks for both stereo channels; the interface offers callers no choice of side.
int MediaEngineImpl::SetRecordingDevice(int index) {
  return voice_engine_ ? hardware_->SetRecordingDevice(index, webrtc::kStereoBoth) : -1;
}

// The echo control follows the route: loud speakerphone on the loudspeaker, loud earpiece off it.
int MediaEngineImpl::SetLoudspeakerStatus(bool on) {
  if (!voice_engine_) return -1;
  // The result of the echo mode change is ignored, so the return value speaks for the route alone.
  // The true keeps comfort noise on in both modes.
  audio_processing_->SetAecmMode(on ? webrtc::kAecmLoudSpeakerphone : webrtc::kAecmLoudEarpiece, true);
  return hardware_->SetLoudspeakerStatus(on);
}
