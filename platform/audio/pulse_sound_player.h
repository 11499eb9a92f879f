#pragma once
// Short sounds on a PulseAudio server, each through a playback stream of its own that is opened
// for the sound and closed after it, so they never wait on the call's streams. One thread plays
// the queued sounds one after another; it starts with the first sound and ends with the player.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/audio/audio_hardware.h"

namespace platform::audio {

class PulseSoundPlayer {
 public:
  PulseSoundPlayer(std::string server, std::string sink, std::string client_name);
  ~PulseSoundPlayer();
  PulseSoundPlayer(const PulseSoundPlayer&) = delete;
  PulseSoundPlayer& operator=(const PulseSoundPlayer&) = delete;

  // Any thread: queues the clip and returns.
  void Play(SoundClip clip);

 private:
  void Run();
  void PlayNow(const SoundClip& clip) const;

  const std::string server_;
  const std::string sink_;
  const std::string client_name_;
  std::mutex mutex_;  // guards queue_, stopping_ and thread_
  std::condition_variable wake_;
  std::deque<SoundClip> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace platform::audio
