#pragma once
// The sound hardware under the I/O unit: one per process, chosen by the host. It runs the unit's
// I/O cycles on its own thread: each cycle first offers the captured frames, then asks for the
// same number of frames to play. Beside the unit it plays short sounds (key tones).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_types.h"

namespace platform::audio {

enum class AudioRoute { kReceiver, kSpeaker };

class AudioHardwareClient {
 public:
  // Captured frames of this cycle are ready; ReadInput copies them while this call lasts.
  virtual void OnInput(const AudioTimeStamp& time, uint32_t frames) = 0;
  // Fill `frames` mono samples to play.
  virtual void OnRender(const AudioTimeStamp& time, int16_t* out, uint32_t frames) = 0;

 protected:
  ~AudioHardwareClient() = default;
};

struct AudioHardwareFormat {
  int sample_rate = 16000;  // mono, 16-bit
  bool input = true;
  bool output = true;
};

// A short sound to play once, mono 16-bit.
struct SoundClip {
  std::string name;  // the file it came from
  std::vector<int16_t> samples;
  int sample_rate = 16000;
  float volume = 1.0f;  // 0..1, before the music player's volume
};

class AudioHardware {
 public:
  virtual ~AudioHardware() = default;

  // Each returns 0, or -1 with failure_reason() saying why.
  virtual int Open(const AudioHardwareFormat& format, AudioHardwareClient& client) = 0;
  virtual int Start(uint32_t frames_per_cycle) = 0;
  // Returns once no cycle runs any more.
  virtual void Stop() = 0;
  virtual void Close() = 0;

  // The captured frames of the cycle in progress (fewer may exist: -1).
  virtual int ReadInput(const AudioTimeStamp& time, int16_t* out, uint32_t frames) = 0;
  virtual double input_latency_s() const = 0;
  virtual double output_latency_s() const = 0;
  virtual void SetRoute(AudioRoute route) = 0;
  virtual std::string failure_reason() const = 0;

  // Any thread, while the unit runs or not; returns at once. Sounds play one after another.
  virtual void PlaySound(SoundClip clip) = 0;
};

// The host picks the hardware before the first unit opens it; without a choice the process uses
// the PulseAudio server (default server, sink and source).
void UseAudioHardware(std::shared_ptr<AudioHardware> hardware);
std::shared_ptr<AudioHardware> CurrentAudioHardware();

}  // namespace platform::audio
