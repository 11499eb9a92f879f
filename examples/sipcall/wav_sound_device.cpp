/*
 * Stores the two WAV paths in a file-wide configuration and registers a factory that builds a
 * virtual audio device from it.
 */
#include "wav_sound_device.h"

#include <memory>

#include "deps/voiceengine/include/audio_device_module.h"
#include "deps/voiceengine/include/virtual_audio_device.h"

namespace {

// The factory is a plain function pointer: the files it opens live here.
webrtc::VirtualAudioDeviceConfig device_config;

std::unique_ptr<webrtc::AudioDeviceGeneric> make_wav_device(int32_t) {
  return std::make_unique<webrtc::VirtualAudioDevice>(device_config);
}

}  // namespace

void sipcall_use_wav_device(const std::string& play_wav, const std::string& record_wav) {
  if (play_wav.empty() && record_wav.empty()) return;
  device_config.capture_wav = play_wav;
  device_config.loop_capture = true;
  device_config.render_wav = record_wav;
  device_config.real_time = true;
  // Registered after device_config is filled, since the factory reads it when it is called, not
  // here.
  webrtc::SetAudioDeviceFactory(make_wav_device);
}
