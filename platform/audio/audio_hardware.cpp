/*
 * Holds the process's sound hardware behind a mutex and creates the PulseAudio one when it is
 * first asked for.
 */
#include "platform/audio/audio_hardware.h"

#include <mutex>

#include "platform/audio/pulse_audio_hardware.h"

namespace platform::audio {
namespace {
std::mutex g_mutex;  // guards g_hardware
std::shared_ptr<AudioHardware> g_hardware;
}  // namespace

void UseAudioHardware(std::shared_ptr<AudioHardware> hardware) {
  std::lock_guard lock(g_mutex);
  g_hardware = std::move(hardware);
}

std::shared_ptr<AudioHardware> CurrentAudioHardware() {
  std::lock_guard lock(g_mutex);
  // Created under the lock, so that simultaneous first callers share one object.
  if (!g_hardware) g_hardware = std::make_shared<PulseAudioHardware>(PulseAudioHardwareConfig{});
  return g_hardware;
}

}  // namespace platform::audio
