#pragma once
// Sound hardware on a PulseAudio (or PipeWire) server, for a person at a Linux desktop: one
// record and one playback stream, mono 16-bit at the unit's rate, driven by the server's read
// and write callbacks on the client library's own thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/audio_hardware.h"
#include "platform/audio/pulse_sound_player.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace platform::audio {

struct PulseAudioHardwareConfig {
  std::string server;  // empty: the user's default server
  std::string sink;    // empty: the server's default sink
  std::string source;  // empty: the server's default source
  std::string client_name = "softphone";
};

class PulseAudioHardware final : public AudioHardware {
 public:
  explicit PulseAudioHardware(PulseAudioHardwareConfig config);
  ~PulseAudioHardware() override;

  int Open(const AudioHardwareFormat& format, AudioHardwareClient& client) override;
  int Start(uint32_t frames_per_cycle) override;
  void Stop() override;
  void Close() override;
  int ReadInput(const AudioTimeStamp& time, int16_t* out, uint32_t frames) override;
  double input_latency_s() const override { return input_latency_s_.load(); }
  double output_latency_s() const override { return output_latency_s_.load(); }
  void SetRoute(AudioRoute route) override;
  std::string failure_reason() const override;
  void PlaySound(SoundClip clip) override;

 private:
  static void OnContextState(pa_context* context, void* self);
  static void OnStreamState(pa_stream* stream, void* self);
  static void OnReadable(pa_stream* stream, size_t bytes, void* self);
  static void OnWritable(pa_stream* stream, size_t bytes, void* self);

  bool ConnectContext();
  pa_stream* ConnectStream(bool record, uint32_t frames_per_cycle);
  bool WaitStreamReady(pa_stream* stream);
  void DisconnectStreams();
  void Fail(const std::string& what);
  void DeliverCapture();

  const PulseAudioHardwareConfig config_;
  pa_threaded_mainloop* mainloop_ = nullptr;
  // The members below are touched only with the main loop's lock held (its callbacks hold it).
  pa_context* context_ = nullptr;
  pa_stream* record_ = nullptr;
  pa_stream* playback_ = nullptr;
  AudioHardwareFormat format_;
  AudioHardwareClient* client_ = nullptr;
  uint32_t cycle_frames_ = 0;
  std::vector<int16_t> captured_;  // received, not yet handed to the unit
  const int16_t* cycle_input_ = nullptr;
  AudioTimeStamp input_time_{};
  AudioTimeStamp output_time_{};
  mutable std::mutex failure_mutex_;  // guards failure_
  std::string failure_;
  std::atomic<double> input_latency_s_{0.02};
  std::atomic<double> output_latency_s_{0.04};
  PulseSoundPlayer sounds_;
};

// Whether a sound server answers at `server` (empty: the user's default) within `timeout_s`, so
// that a host without one can choose other hardware. Never starts a server.
bool PulseAudioServerAnswers(const std::string& server = "", double timeout_s = 2.0);

}  // namespace platform::audio
