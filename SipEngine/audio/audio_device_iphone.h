#pragma once
// The voice engine's sound device over the voice-processing I/O unit and the audio session.
// Captured audio is queued by the unit's input callback and handed to the engine in 10 ms chunks
// by the device's own thread; playout is pulled from the engine in 10 ms chunks by the unit's
// render callback. Start and stop of either direction share one unit.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "SipEngine/audio/ms_bufferizer.h"
#include "SipEngine/audio/timed_event.h"
#include "deps/voiceengine/include/audio_device_generic.h"
#include "platform/audio/audio_session.h"
#include "platform/audio/audio_unit.h"

namespace webrtc {

class AudioDeviceIPhone : public AudioDeviceGeneric {
 public:
  explicit AudioDeviceIPhone(int32_t id);
  ~AudioDeviceIPhone() override;
  // Not copyable: a copy would share the queues and the unit, and both destructors would release
  // them.
  AudioDeviceIPhone(const AudioDeviceIPhone&) = delete;
  AudioDeviceIPhone& operator=(const AudioDeviceIPhone&) = delete;

  int32_t Init() override;
  int32_t Terminate() override;
  bool Initialized() const override;
  using AudioDeviceGeneric::SetPlayoutDevice;
  using AudioDeviceGeneric::SetRecordingDevice;
  int32_t SetPlayoutDevice(uint16_t index) override;
  int32_t SetRecordingDevice(uint16_t index) override;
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
  // Also the upper bound BuildAndStartUnit enforces, which keeps every chunk within record_chunk_.
  static constexpr int kMaxSampleRate = 48000;
  // Two bytes per mono sample: 2 * 48000 / 100 = 960 bytes, of which 16 kHz uses 320.
  static constexpr int kRecordChunkBytes = 2 * kMaxSampleRate / 100;  // one 10 ms chunk at any rate we take

  // Called with api_mutex_ held and no unit running; it fixes the rate, then opens and starts the
  // unit.
  int32_t BuildAndStartUnit();
  // Opens and configures the unit but does not start it; a failure has already torn down what was
  // built.
  int32_t InitPlayOrRecord();
  void SetUnitProperties();
  void ReadSessionFigures();
  void TearDownUnit();
  // Logs the step that failed, tears the unit down and returns -1, so a caller can return its
  // result directly.
  int32_t FailUnitSetUp(const char* step, OSStatus status);

  // Static because the platform takes a plain function; inRefCon carries the device.
  static OSStatus RecordProcess(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                const AudioTimeStamp* inTimeStamp, uint32_t inBusNumber, uint32_t inNumberFrames,
                                AudioBufferList* ioData);
  OSStatus RecordProcessImpl(AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* inTimeStamp,
                             uint32_t inBusNumber, uint32_t inNumberFrames);
  static OSStatus PlayoutProcess(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                 const AudioTimeStamp* inTimeStamp, uint32_t inBusNumber, uint32_t inNumberFrames,
                                 AudioBufferList* ioData);
  OSStatus PlayoutProcessImpl(AudioUnitRenderActionFlags* ioActionFlags, uint32_t inNumberFrames,
                              AudioBufferList* ioData);
  // Answers a render request with an empty buffer flagged as silence.
  OSStatus PlayoutSilence(AudioUnitRenderActionFlags* ioActionFlags, AudioBufferList* ioData);
  // False means the engine did not deliver the requested number of samples.
  bool QueuePlayoutChunk();

  static void RunCapture(AudioDeviceIPhone* self);
  // One pass of the record thread; false ends the thread.
  bool CaptureWorkerThread();
  void TryRestartUnit();
  void DeliverRecordedChunks();
  // Takes api_mutex_, so it is serialised with start, stop and Terminate.
  static void AudioSessionInterruptionListener(void* inClientData, uint32_t inInterruptionState);

  // Read back from the session after the preferred duration is requested, in whole milliseconds.
  uint8_t current_io_buffer_duration_ms_ = 0;
  // Not owned. Null until AttachAudioBuffer, so the I/O and record paths test it before use.
  AudioDeviceBuffer* audio_buffer_ = nullptr;
  std::mutex record_mutex_;  // guards record_queue_
  mutable std::recursive_mutex api_mutex_;  // guards the public operations; they call each other
  // Guards playout_queue_ between the render callback and the stop that empties it; never held
  // while the engine is called.
  std::mutex playout_mutex_;
  // Signalled for new recorded data, for a stop and for the end of the thread; the waiter
  // therefore has to check the flags for itself.
  TimedEvent data_event_;
  std::thread record_thread_;
  std::atomic<bool> record_thread_alive_{false};

  bool initialized_ = false;
  // This and playing_ are atomic because the callbacks and the record thread read them without the
  // API lock.
  std::atomic<bool> recording_{false};
  std::atomic<bool> playing_{false};
  bool rec_is_initialized_ = false;
  bool play_is_initialized_ = false;
  bool speaker_is_initialized_ = false;
  bool mic_is_initialized_ = false;
  bool agc_ = false;
  bool loudspeaker_ = false;

  uint8_t record_chunk_[kRecordChunkBytes] = {};  // record thread only
  // Null whenever no unit exists. Replaced and disposed of under api_mutex_.
  AudioUnit audio_unit_ = nullptr;
  // I/O thread only; StartRecording asks for a new latch through relatch_render_time_.
  AudioTimeStamp render_time_stamp_{};
  // Starts true so that the very first input callback latches a time stamp.
  std::atomic<bool> relatch_render_time_{true};
  // Describes one mono buffer; its data pointer and size are set anew for each input callback.
  AudioBufferList render_buffer_list_{};

  const int32_t id_;
  // Rate of the current or next unit. The sample and byte counts below derive from it and must
  // change with it.
  std::atomic<int> sample_rate_{16000};
  int channels_ = 1;
  // Integer division: 44100 Hz gives 441, while 11025 Hz gives 110.
  std::atomic<int> samples_per_10ms_{160};
  int bits_per_sample_ = 16;
  std::atomic<int> bytes_per_10ms_{320};
  // First the session's output latency, then an estimate from the render callback; handed to the
  // engine with each recorded chunk.
  std::atomic<int> play_delay_ms_{0};
  std::atomic<int> rec_delay_ms_{0};
  // True from a successful start until the tear-down, and also during an interruption, when the
  // unit is stopped but still exists.
  std::atomic<bool> unit_running_{false};
  // Set when an interruption ends and cleared by the record thread once the unit has started
  // again.
  std::atomic<bool> restart_pending_{false};

  // Both queues are created in the constructor and destroyed in the destructor, so a stop can
  // flush them at any time in between.
  MSBufferizer* playout_queue_;
  MSBufferizer* record_queue_;
};

// Makes the engine's sound device this one (on the process's audio hardware).
std::unique_ptr<AudioDeviceGeneric> CreateAudioDeviceIPhone(int32_t id);
void UseAudioDeviceIPhone();

}  // namespace webrtc
