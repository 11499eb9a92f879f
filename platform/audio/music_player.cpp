#include "platform/audio/music_player.h"

#include <algorithm>
#include <atomic>

namespace platform::audio {
namespace {
// Read by the hardware's threads for every cycle.
std::atomic<float> g_volume{1.0f};
}  // namespace

MusicPlayer& MusicPlayer::application() {
  static MusicPlayer player;
  return player;
}

float MusicPlayer::volume() const { return g_volume.load(); }

void MusicPlayer::set_volume(float volume) { g_volume.store(std::clamp(volume, 0.0f, 1.0f)); }

}  // namespace platform::audio
