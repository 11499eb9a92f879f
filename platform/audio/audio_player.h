#pragma once
// A short WAV file played once per play() through the process's sound hardware, beside the call
// (the key tone; the platform's audio player). The file is read when the player is made. Safe to
// use from several threads at once.
#include <mutex>
#include <string>
#include <vector>

namespace platform::audio {

class AudioPlayer {
 public:
  explicit AudioPlayer(const std::string& wav_path);

  // False when the file could not be read as mono or stereo 16-bit sound.
  bool ok() const { return ok_; }
  float volume() const;
  void set_volume(float volume);  // kept within 0..1
  // Hands the sound to the hardware and returns; false when there is nothing to play.
  bool play();

 private:
  const std::string name_;
  bool ok_ = false;
  int sample_rate_ = 0;
  std::vector<int16_t> samples_;  // mono; never changed after construction
  mutable std::mutex mutex_;      // guards volume_
  float volume_ = 1.0f;
};

}  // namespace platform::audio
