/*
 * Decodes a sound file once, at construction, and passes a copy of its samples to the current
 * hardware on each play(). A failed read leaves ok_ false, and play() then does nothing.
 */
#include "platform/audio/audio_player.h"

#include <sndfile.h>

#include <algorithm>

#include "platform/audio/audio_hardware.h"

namespace platform::audio {
namespace {

// The first channel of every frame.
bool ReadMono(const std::string& path, std::vector<int16_t>* samples, int* rate) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return false;
  const bool usable = info.channels >= 1 && info.channels <= 2 && info.samplerate >= 8000 && info.frames > 0;
  if (usable) {
    std::vector<int16_t> frames(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    const sf_count_t got = sf_readf_short(file, frames.data(), info.frames);
    // Channels are interleaved: in stereo, frame 3 starts at index 6. The loop stops at the count
    // actually read, which may be below the header's.
    for (sf_count_t i = 0; i < got; ++i) samples->push_back(frames[static_cast<size_t>(i * info.channels)]);
    *rate = info.samplerate;
  }
  sf_close(file);
  return usable && !samples->empty();
}

}  // namespace

AudioPlayer::AudioPlayer(const std::string& wav_path) : name_(wav_path) {
  ok_ = ReadMono(wav_path, &samples_, &sample_rate_);
}

float AudioPlayer::volume() const {
  std::lock_guard lock(mutex_);
  return volume_;
}

void AudioPlayer::set_volume(float volume) {
  std::lock_guard lock(mutex_);
  volume_ = std::clamp(volume, 0.0f, 1.0f);
}

bool AudioPlayer::play() {
  if (!ok_) return false;
  // volume() releases the mutex before PlaySound runs, and a later set_volume leaves this clip
  // unchanged.
  CurrentAudioHardware()->PlaySound(SoundClip{name_, samples_, sample_rate_, volume()});
  return true;
}

}  // namespace platform::audio
