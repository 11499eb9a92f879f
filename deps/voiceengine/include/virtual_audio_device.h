/*
 * Declares a sound device that stands in for hardware behind the AudioDeviceGeneric interface. Its
 * configuration is fixed at construction, and an AudioDeviceBuffer attached later is its link to
 * the engine: captured chunks go into that buffer and playout chunks are drawn from it. Capture
 * and playout have separate initialized and running flags, so either direction can be active
 * alone. One mutex covers this state, while the sample counter and the clock's run flag are
 * atomics that can be read without it.
 */
#pragma once
// A sound device without hardware, for tests and headless hosts: capture reads a WAV file (or
// gives silence), playout is written to a WAV file (or dropped), both in 10 ms chunks. Driven
// either by its own real-time 10 ms thread or, for deterministic tests, by Step() calls.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "deps/voiceengine/include/audio_device_generic.h"

namespace webrtc {

// The defaults give a silent 16 kHz device that drops its playout and moves only when its owner
// steps it.
struct VirtualAudioDeviceConfig {
  // In Hz; at 16000 a 10 ms chunk holds 160 samples per channel.
  int sample_rate = 16000;
  std::string capture_wav;  // empty: silence; a file of another rate is resampled
  bool loop_capture = false;
  std::string render_wav;   // empty: playout is dropped
  bool real_time = false;   // true: own thread every 10 ms; false: the owner calls Step()
};

class VirtualAudioDevice : public AudioDeviceGeneric {
 public:
  // Takes the configuration by value, so later changes to the caller's copy do not reach the
  // device.
  explicit VirtualAudioDevice(VirtualAudioDeviceConfig config);
  ~VirtualAudioDevice() override;

  // One 10 ms tick: delivers a capture chunk while recording, pulls a playout chunk while playing.
  void Step();
  // Reads the atomic without taking mutex_, so another thread can poll progress while a tick is
  // under way.
  int64_t rendered_samples() const { return rendered_samples_.load(); }

  int32_t ActiveAudioLayer(AudioDeviceModule::AudioLayer& audioLayer) const override;
  int32_t Init() override;
  int32_t Terminate() override;
  bool Initialized() const override;
  int16_t PlayoutDevices() override;
  int16_t RecordingDevices() override;
  // The array bounds are not enforced, since both parameters are really plain pointers; callers
  // must provide buffers of the full declared sizes.
  int32_t PlayoutDeviceName(uint16_t index, char name[kAdmMaxDeviceNameSize], char guid[kAdmMaxGuidSize]) override;
  int32_t RecordingDeviceName(uint16_t index, char name[kAdmMaxDeviceNameSize], char guid[kAdmMaxGuidSize]) override;
  int32_t SetPlayoutDevice(uint16_t index) override;
  // Overload resolution picks this one only for the enum type. A plain int goes to the index
  // overload, where -1 would arrive as 65535 instead of kDefaultCommunicationDevice.
  int32_t SetPlayoutDevice(AudioDeviceModule::WindowsDeviceType device) override;
  int32_t SetRecordingDevice(uint16_t index) override;
  int32_t SetRecordingDevice(AudioDeviceModule::WindowsDeviceType device) override;
  int32_t PlayoutIsAvailable(bool& available) override;
  int32_t InitPlayout() override;
  bool PlayoutIsInitialized() const override;
  int32_t RecordingIsAvailable(bool& available) override;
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
  int32_t SetWaveOutVolume(uint16_t volumeLeft, uint16_t volumeRight) override;
  int32_t WaveOutVolume(uint16_t& volumeLeft, uint16_t& volumeRight) const override;
  int32_t SpeakerIsAvailable(bool& available) override;
  int32_t InitSpeaker() override;
  bool SpeakerIsInitialized() const override;
  int32_t MicrophoneIsAvailable(bool& available) override;
  int32_t InitMicrophone() override;
  bool MicrophoneIsInitialized() const override;
  int32_t SpeakerVolumeIsAvailable(bool& available) override;
  int32_t SetSpeakerVolume(uint32_t volume) override;
  int32_t SpeakerVolume(uint32_t& volume) const override;
  int32_t MaxSpeakerVolume(uint32_t& maxVolume) const override;
  int32_t MinSpeakerVolume(uint32_t& minVolume) const override;
  int32_t SpeakerVolumeStepSize(uint16_t& stepSize) const override;
  int32_t MicrophoneVolumeIsAvailable(bool& available) override;
  int32_t SetMicrophoneVolume(uint32_t volume) override;
  int32_t MicrophoneVolume(uint32_t& volume) const override;
  int32_t MaxMicrophoneVolume(uint32_t& maxVolume) const override;
  int32_t MinMicrophoneVolume(uint32_t& minVolume) const override;
  int32_t MicrophoneVolumeStepSize(uint16_t& stepSize) const override;
  int32_t SpeakerMuteIsAvailable(bool& available) override;
  int32_t SetSpeakerMute(bool enable) override;
  int32_t SpeakerMute(bool& enabled) const override;
  int32_t MicrophoneMuteIsAvailable(bool& available) override;
  int32_t SetMicrophoneMute(bool enable) override;
  int32_t MicrophoneMute(bool& enabled) const override;
  int32_t MicrophoneBoostIsAvailable(bool& available) override;
  int32_t SetMicrophoneBoost(bool enable) override;
  int32_t MicrophoneBoost(bool& enabled) const override;
  int32_t StereoPlayoutIsAvailable(bool& available) override;
  int32_t SetStereoPlayout(bool enable) override;
  int32_t StereoPlayout(bool& enabled) const override;
  int32_t StereoRecordingIsAvailable(bool& available) override;
  int32_t SetStereoRecording(bool enable) override;
  int32_t StereoRecording(bool& enabled) const override;
  int32_t SetPlayoutBuffer(const AudioDeviceModule::BufferType type, uint16_t sizeMS) override;
  int32_t PlayoutBuffer(AudioDeviceModule::BufferType& type, uint16_t& sizeMS) const override;
  int32_t PlayoutDelay(uint16_t& delayMS) const override;
  int32_t RecordingDelay(uint16_t& delayMS) const override;
  int32_t CPULoad(uint16_t& load) const override;
  int32_t SetLoudspeakerStatus(bool enable) override;
  int32_t GetLoudspeakerStatus(bool& enable) const override;
  int32_t ResetAudioDevice() override;
  bool PlayoutWarning() const override;
  bool PlayoutError() const override;
  bool RecordingWarning() const override;
  bool RecordingError() const override;
  void ClearPlayoutWarning() override;
  void ClearPlayoutError() override;
  void ClearRecordingWarning() override;
  void ClearRecordingError() override;
  // The pointer is not owned, so the buffer must outlive its use here. AudioDeviceModule ensures
  // this by declaring its buffer before its device: members are destroyed in reverse order, so the
  // device goes first.
  void AttachAudioBuffer(AudioDeviceBuffer* audioBuffer) override;

 private:
  // Both classes are incomplete here, and unique_ptr needs the full type to delete one. The
  // constructor and destructor must therefore be defined where WavSource and WavSink are complete,
  // not inline in this header.
  class WavSource;
  class WavSink;

  void CaptureChunk();
  void RenderChunk();
  void RunClock();

  // Being const, it can be read from the clock thread without the lock. It must stay ahead of
  // chunk_samples_, because members are initialized in declaration order and a chunk size computed
  // from it would otherwise read an unconstructed object.
  const VirtualAudioDeviceConfig config_;
  const int chunk_samples_;
  // Mutable so that const getters can lock it. It is not recursive, so a method holding it must
  // not call another that locks it again.
  mutable std::mutex mutex_;  // guards the flags, files and buffer against Step and the clock thread
  // Null until AttachAudioBuffer supplies one.
  AudioDeviceBuffer* buffer_ = nullptr;
  bool initialized_ = false;
  bool play_initialized_ = false;
  bool rec_initialized_ = false;
  bool speaker_initialized_ = false;
  bool mic_initialized_ = false;
  bool playing_ = false;
  bool recording_ = false;
  bool agc_ = false;
  bool loudspeaker_ = false;
  std::unique_ptr<WavSource> source_;
  std::unique_ptr<WavSink> sink_;
  std::vector<int16_t> chunk_;
  // A 32-bit count at 16000 samples a second would overflow after about 37 hours, so this one has
  // 64 bits.
  std::atomic<int64_t> rendered_samples_{0};
  // Atomic, so the clock thread can be told to stop without the lock. Joining that thread while
  // holding a mutex its current tick is waiting for would deadlock.
  std::atomic<bool> clock_running_{false};
  // Must be joined before the device is destroyed, as destroying a joinable std::thread terminates
  // the process.
  std::thread clock_thread_;
};

}  // namespace webrtc
