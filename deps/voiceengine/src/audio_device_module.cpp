/*
 * Joins a sound device to the buffer it exchanges audio through, and makes the process's device:
 * from the installed factory if there is one, else a virtual card running on its own thread.
 */
#include "deps/voiceengine/include/audio_device_module.h"

#include <atomic>

#include "deps/voiceengine/include/audio_device_buffer.h"
#include "deps/voiceengine/include/audio_device_generic.h"
#include "deps/voiceengine/include/virtual_audio_device.h"

namespace webrtc {
namespace {
std::atomic<AudioDeviceFactory> g_factory{nullptr};
}  // namespace

AudioDeviceModule::AudioDeviceModule(std::unique_ptr<AudioDeviceGeneric> device)
    : buffer_(std::make_unique<AudioDeviceBuffer>()), device_(std::move(device)) {
  device_->AttachAudioBuffer(buffer_.get());
}

// The device goes first: its threads use the buffer.
AudioDeviceModule::~AudioDeviceModule() { device_.reset(); }

void SetAudioDeviceFactory(AudioDeviceFactory factory) { g_factory = factory; }

std::unique_ptr<AudioDeviceGeneric> CreatePlatformAudioDevice(int32_t id) {
  // Loaded once for both test and call, so a concurrent SetAudioDeviceFactory(nullptr) cannot null
  // it in between.
  if (AudioDeviceFactory factory = g_factory.load()) return factory(id);
  VirtualAudioDeviceConfig config;
  config.real_time = true;
  return std::make_unique<VirtualAudioDevice>(config);
}

}  // namespace webrtc
