// The defaults of a sound device: one mono device each way, no controls.
#include "deps/voiceengine/include/audio_device_generic.h"

#include <cstring>

namespace webrtc {
namespace {

// Writes false yet returns 0: the query itself succeeds and its answer is no. StereoPlayout and
// StereoRecording reuse it to report a current state, so for them false means mono.
int32_t Unavailable(bool& available) {
  available = false;
  return 0;
}

// Index 0 is the sole valid device; another index gets -1 and leaves both buffers untouched. A
// null name or guid is skipped. A buffer that is passed must have the full kAdmMaxDeviceNameSize
// or kAdmMaxGuidSize bytes, because the whole of it is zeroed, and the caller then reads an empty
// string.
int32_t NameOfTheOnlyDevice(uint16_t index, char* name, char* guid) {
  if (index != 0) return -1;
  if (name) std::memset(name, 0, kAdmMaxDeviceNameSize);
  if (guid) std::memset(guid, 0, kAdmMaxGuidSize);
  return 0;
}

}  // namespace

int32_t AudioDeviceGeneric::ActiveAudioLayer(AudioDeviceModule::AudioLayer& audioLayer) const {
  audioLayer = AudioDeviceModule::kPlatformDefaultAudio;
  return 0;
}

// The counts must agree with NameOfTheOnlyDevice and the index setters below, which accept index 0
// and nothing higher. A caller looping from 0 to the count therefore never gets -1 from them.
int16_t AudioDeviceGeneric::PlayoutDevices() { return 1; }
int16_t AudioDeviceGeneric::RecordingDevices() { return 1; }
int32_t AudioDeviceGeneric::PlayoutDeviceName(uint16_t index, char name[kAdmMaxDeviceNameSize],
                                              char guid[kAdmMaxGuidSize]) {
  return NameOfTheOnlyDevice(index, name, guid);
}
int32_t AudioDeviceGeneric::RecordingDeviceName(uint16_t index, char name[kAdmMaxDeviceNameSize],
                                                char guid[kAdmMaxGuidSize]) {
  return NameOfTheOnlyDevice(index, name, guid);
}
int32_t AudioDeviceGeneric::SetPlayoutDevice(uint16_t index) { return index == 0 ? 0 : -1; }
// Selection works by index only; this overload refuses each WindowsDeviceType value, whichever is
// passed.
int32_t AudioDeviceGeneric::SetPlayoutDevice(AudioDeviceModule::WindowsDeviceType) { return -1; }
int32_t AudioDeviceGeneric::SetRecordingDevice(uint16_t index) { return index == 0 ? 0 : -1; }
int32_t AudioDeviceGeneric::SetRecordingDevice(AudioDeviceModule::WindowsDeviceType) { return -1; }

// Answers yes without probing any hardware, so a device that can lack a direction has to give its
// own answer.
int32_t AudioDeviceGeneric::PlayoutIsAvailable(bool& available) {
  available = true;
  return 0;
}
int32_t AudioDeviceGeneric::RecordingIsAvailable(bool& available) {
  available = true;
  return 0;
}
int32_t AudioDeviceGeneric::SpeakerIsAvailable(bool& available) {
  available = true;
  return 0;
}
int32_t AudioDeviceGeneric::MicrophoneIsAvailable(bool& available) {
  available = true;
  return 0;
}

// Refuses false as well as true, unlike SetStereoPlayout, where switching off succeeds.
int32_t AudioDeviceGeneric::SetAGC(bool) { return -1; }
bool AudioDeviceGeneric::AGC() const { return false; }
int32_t AudioDeviceGeneric::SetWaveOutVolume(uint16_t, uint16_t) { return -1; }
// Fails without writing its arguments, as do the other getters here that return -1, so the caller
// must check the result before reading them.
int32_t AudioDeviceGeneric::WaveOutVolume(uint16_t&, uint16_t&) const { return -1; }

// The query succeeds with false while the volume calls that follow return -1. The microphone
// volume, mute and boost groups keep the same pattern, so a caller that asks first never meets the
// errors.
int32_t AudioDeviceGeneric::SpeakerVolumeIsAvailable(bool& available) { return Unavailable(available); }
int32_t AudioDeviceGeneric::SetSpeakerVolume(uint32_t) { return -1; }
int32_t AudioDeviceGeneric::SpeakerVolume(uint32_t&) const { return -1; }
int32_t AudioDeviceGeneric::MaxSpeakerVolume(uint32_t&) const { return -1; }
int32_t AudioDeviceGeneric::MinSpeakerVolume(uint32_t&) const { return -1; }
int32_t AudioDeviceGeneric::SpeakerVolumeStepSize(uint16_t&) const { return -1; }

int32_t AudioDeviceGeneric::MicrophoneVolumeIsAvailable(bool& available) { return Unavailable(available); }
int32_t AudioDeviceGeneric::SetMicrophoneVolume(uint32_t) { return -1; }
int32_t AudioDeviceGeneric::MicrophoneVolume(uint32_t&) const { return -1; }
int32_t AudioDeviceGeneric::MaxMicrophoneVolume(uint32_t&) const { return -1; }
int32_t AudioDeviceGeneric::MinMicrophoneVolume(uint32_t&) const { return -1; }
int32_t AudioDeviceGeneric::MicrophoneVolumeStepSize(uint16_t&) const { return -1; }

int32_t AudioDeviceGeneric::SpeakerMuteIsAvailable(bool& available) { return Unavailable(available); }
int32_t AudioDeviceGeneric::SetSpeakerMute(bool) { return -1; }
int32_t AudioDeviceGeneric::SpeakerMute(bool&) const { return -1; }
int32_t AudioDeviceGeneric::MicrophoneMuteIsAvailable(bool& available) { return Unavailable(available); }
int32_t AudioDeviceGeneric::SetMicrophoneMute(bool) { return -1; }
int32_t AudioDeviceGeneric::MicrophoneMute(bool&) const { return -1; }
int32_t AudioDeviceGeneric::MicrophoneBoostIsAvailable(bool& available) { return Unavailable(available); }
int32_t AudioDeviceGeneric::SetMicrophoneBoost(bool) { return -1; }
int32_t AudioDeviceGeneric::MicrophoneBoost(bool&) const { return -1; }

int32_t AudioDeviceGeneric::StereoPlayoutIsAvailable(bool& available) { return Unavailable(available); }
// Mono is already in force, so asking for it returns 0 and only a request for stereo fails.
int32_t AudioDeviceGeneric::SetStereoPlayout(bool enable) { return enable ? -1 : 0; }
int32_t AudioDeviceGeneric::StereoPlayout(bool& enabled) const { return Unavailable(enabled); }
int32_t AudioDeviceGeneric::StereoRecordingIsAvailable(bool& available) { return Unavailable(available); }
int32_t AudioDeviceGeneric::SetStereoRecording(bool enable) { return enable ? -1 : 0; }
int32_t AudioDeviceGeneric::StereoRecording(bool& enabled) const { return Unavailable(enabled); }

// Accepts any type and size but stores neither; PlayoutBuffer answers independently of what was
// passed here.
int32_t AudioDeviceGeneric::SetPlayoutBuffer(const AudioDeviceModule::BufferType, uint16_t) { return 0; }
int32_t AudioDeviceGeneric::PlayoutBuffer(AudioDeviceModule::BufferType& type, uint16_t& sizeMS) const {
  type = AudioDeviceModule::kAdaptiveBufferSize;
  // The call is virtual, so a device that overrides PlayoutDelay, as VirtualAudioDevice does, has
  // its own figure reported as the buffer size; with the default below the size is 0.
  return PlayoutDelay(sizeMS);
}
int32_t AudioDeviceGeneric::PlayoutDelay(uint16_t& delayMS) const {
  delayMS = 0;
  return 0;
}
int32_t AudioDeviceGeneric::RecordingDelay(uint16_t& delayMS) const {
  delayMS = 0;
  return 0;
}
int32_t AudioDeviceGeneric::CPULoad(uint16_t& load) const {
  load = 0;
  return 0;
}

// Both rate setters refuse every value, even the rate a device already runs at.
int32_t AudioDeviceGeneric::SetRecordingSampleRate(const uint32_t) { return -1; }
int32_t AudioDeviceGeneric::SetPlayoutSampleRate(const uint32_t) { return -1; }

int32_t AudioDeviceGeneric::SetLoudspeakerStatus(bool) { return -1; }
int32_t AudioDeviceGeneric::GetLoudspeakerStatus(bool&) const { return -1; }
// Succeeds because these defaults hold no state to reset.
int32_t AudioDeviceGeneric::ResetAudioDevice() { return 0; }
int32_t AudioDeviceGeneric::SoundDeviceControl(unsigned int, unsigned int, unsigned int, unsigned int) { return -1; }
int32_t AudioDeviceGeneric::EnableBuiltInAEC(bool) { return -1; }
bool AudioDeviceGeneric::BuiltInAECIsEnabled() const { return false; }

// No warning or error is recorded here, so the queries stay false and the clears are empty. A
// device that does record one needs to replace the query together with its clear, or the flag
// would stay up after being cleared.
bool AudioDeviceGeneric::PlayoutWarning() const { return false; }
bool AudioDeviceGeneric::PlayoutError() const { return false; }
bool AudioDeviceGeneric::RecordingWarning() const { return false; }
bool AudioDeviceGeneric::RecordingError() const { return false; }
void AudioDeviceGeneric::ClearPlayoutWarning() {}
void AudioDeviceGeneric::ClearPlayoutError() {}
void AudioDeviceGeneric::ClearRecordingWarning() {}
void AudioDeviceGeneric::ClearRecordingError() {}

}  // namespace webrtc
