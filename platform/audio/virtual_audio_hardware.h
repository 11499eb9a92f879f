#pragma once
// Sound hardware without a sound card, for tests and CI: the microphone reads a WAV file (or
// gives silence), the speaker writes a WAV file (or drops its samples). Its I/O cycles are run
// either by Step() (deterministic tests) or by its own thread at the cycle's real pace.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_hardware.h"

namespace platform::audio {

struct VirtualAudioHardwareConfig {
  std::string capture_wav;  // mono or first channel, at any rate; empty: silence
  bool loop_capture = false;
  std::string render_wav;   // empty: playout is dropped
  bool real_time = false;   // true: own I/O thread; false: the owner calls Step()
  double input_latency_s = 0.012;
  double output_latency_s = 0.024;
};

class VirtualAudioHardware final : public AudioHardware {
 public:
  explicit VirtualAudioHardware(VirtualAudioHardwareConfig config);
  ~VirtualAudioHardware() override;

  // One I/O cycle; false (and nothing done) unless started.
  bool Step();
  bool started() const;
  uint32_t frames_per_cycle() const;
  AudioRoute route() const;
  // Sample time of the recent ReadInput calls (up to 1000), oldest first.
  std::vector<double> input_read_times() const;
  int64_t rendered_frames() const { return rendered_frames_.load(); }
  // The short sounds asked for, in order: nothing is played, only recorded.
  struct PlayedSound {
    std::string name;
    float volume;
    size_t frames;
  };
  std::vector<PlayedSound> played_sounds() const;

  int Open(const AudioHardwareFormat& format, AudioHardwareClient& client) override;
  int Start(uint32_t frames_per_cycle) override;
  void Stop() override;
  void Close() override;
  int ReadInput(const AudioTimeStamp& time, int16_t* out, uint32_t frames) override;
  double input_latency_s() const override { return config_.input_latency_s; }
  double output_latency_s() const override { return config_.output_latency_s; }
  void SetRoute(AudioRoute route) override;
  std::string failure_reason() const override;
  void PlaySound(SoundClip clip) override;

 private:
  class WavReader;
  class WavWriter;

  void RunCycle();
  void RunClock();

  const VirtualAudioHardwareConfig config_;
  mutable std::mutex mutex_;  // guards everything below; held through a cycle, so Stop waits for it
  std::condition_variable stop_wake_;
  AudioHardwareFormat format_;
  AudioHardwareClient* client_ = nullptr;
  bool started_ = false;
  uint32_t cycle_frames_ = 0;
  AudioRoute route_ = AudioRoute::kReceiver;
  std::string failure_;
  std::unique_ptr<WavReader> reader_;
  std::unique_ptr<WavWriter> writer_;
  std::vector<int16_t> captured_;
  std::vector<int16_t> rendered_;
  std::vector<double> input_read_times_;
  AudioTimeStamp time_{};
  std::atomic<int64_t> rendered_frames_{0};
  std::thread clock_thread_;
  mutable std::mutex played_mutex_;  // guards played_, apart from the cycle's lock
  std::vector<PlayedSound> played_;
};

}  // namespace platform::audio
