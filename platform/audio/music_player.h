#pragma once
// The application music player's playback volume: it scales everything the process plays out,
// the call's voice and the key tones alike (the in-call screen's mute sets it to 0). Any thread.

namespace platform::audio {

class MusicPlayer {
 public:
  static MusicPlayer& application();

  float volume() const;
  // Kept within 0..1.
  void set_volume(float volume);

 private:
  MusicPlayer() = default;
};

}  // namespace platform::audio
