/*
 * Plays nothing: appends each requested number to one process-wide list under a mutex, so any
 * thread may ask, read or reset.
 */
#include "platform/audio/system_sound.h"

#include <mutex>

namespace {
std::mutex g_mutex;  // guards g_played
std::vector<SystemSoundID> g_played;
}  // namespace

void AudioServicesPlaySystemSound(SystemSoundID inSystemSoundID) {
  std::lock_guard lock(g_mutex);
  g_played.push_back(inSystemSoundID);
}

namespace platform::audio {

std::vector<SystemSoundID> PlayedSystemSounds() {
  std::lock_guard lock(g_mutex);
  return g_played;
}

void ResetPlayedSystemSounds() {
  std::lock_guard lock(g_mutex);
  g_played.clear();
}

}  // namespace platform::audio
