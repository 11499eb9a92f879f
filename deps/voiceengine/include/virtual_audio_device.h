#pragma once
// The engine's sound device straight on a virtual sound card (platform/audio's
// VirtualAudioHardware: WAV or silence in, WAV out): each 10 ms cycle of the card delivers a
// capture chunk while recording and pulls a playout chunk while playing. For tests and headless
// hosts. The card's cycles run only while a direction is started, either by Step() calls
// (deterministic tests) or by its own real-time thread.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "deps/voiceengine/include/audio_device_generic.h"
#include "platform/audio/virtual_audio_hardware.h"

namespace webrtc {

struct VirtualAudioDeviceConfig {
  int sample_rate = 16000;
  std::string capture_wav;  // empty: silence; a file of another rate is resampled
  bool loop_capture = false;
  std::string render_wav;   // empty: playout is dropped
  bool real_time = false;   // true: the card's own thread every 10 ms; false: the owner calls Step()
};

class VirtualAudioDevice : public AudioDeviceGeneric, private platform::audio::AudioHardwareClient {
 public:
  // Takes the configuration by value, so later changes to the caller's copy do not reach the
  // device.
  explicit VirtualAudioDevice(VirtualAudioDeviceConfig config);
  ~VirtualAudioDevice() override;

  // One 10 ms cycle; nothing while neither direction is started.
  void Step();

  int32_t ActiveAudioLayer(AudioDeviceModule::AudioLayer& audioLayer) const override;
  int32_t Init() override;
  int32_t Terminate() override;
  bool Initialized() const override;
  int32_t InitPlayout() override;
  bool PlayoutIsInitialized() const override;
  int32_t InitRecording() override;
  bool RecordingIsInitialized() const override;
  int32_t StartPlayout() override;
  int32_t StopPlayout() override;
  bool Playing() const override;
  int32_t StartRecording() override;
  int32_t StopRecording() override;
  bool Recording() const override;
  int32_t SetAGC(bool enable) override;
  bool AGC() const override;
  int32_t InitSpeaker() override;
  bool SpeakerIsInitialized() const override;
  int32_t InitMicrophone() override;
  bool MicrophoneIsInitialized() const override;
  int32_t PlayoutDelay(uint16_t& delayMS) const override;
  int32_t RecordingDelay(uint16_t& delayMS) const override;
  int32_t SetLoudspeakerStatus(bool enable) override;
  int32_t GetLoudspeakerStatus(bool& enable) const override;
  void AttachAudioBuffer(AudioDeviceBuffer* audioBuffer) override;

 private:
  void OnInput(const AudioTimeStamp& time, uint32_t frames) override;
  void OnRender(const AudioTimeStamp& time, int16_t* out, uint32_t frames) override;
  // The card runs while either direction does; under mutex_.
  int32_t FollowDirections();

  const int sample_rate_;
  platform::audio::VirtualAudioHardware card_;
  mutable std::mutex mutex_;  // guards the flags below against the engine's threads
  AudioDeviceBuffer* buffer_ = nullptr;  // attached before the card first runs
  bool initialized_ = false;
  bool play_initialized_ = false;
  bool rec_initialized_ = false;
  bool speaker_initialized_ = false;
  bool mic_initialized_ = false;
  bool agc_ = false;
  bool loudspeaker_ = false;
  // Read by the card's cycles, which never take mutex_ (a stop waits for a cycle to end).
  std::atomic<bool> playing_{false};
  std::atomic<bool> recording_{false};
  std::vector<int16_t> chunk_;  // the card's cycles only
};

}  // namespace webrtc
