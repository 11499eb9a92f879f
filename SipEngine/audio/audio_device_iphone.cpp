/*
 * Controls the device's life: bringing it up and down, starting and stopping each direction, and
 * reporting state. Playout and recording share one audio unit, so the direction that starts first
 * builds it and the one that stops last tears it down. InitPlayout and InitRecording only set
 * flags that the matching Start call requires. Starts and stops run under the recursive
 * api_mutex_, while the atomic playing_ and recording_ flags tell the unit's callbacks and the
 * record thread whether to move data.
 */
#include "SipEngine/audio/audio_device_iphone.h"

#include <ortp/logging.h>

#include <cstring>
#include <system_error>

#include "deps/voiceengine/include/audio_device_buffer.h"

namespace webrtc {
namespace {

constexpr int kInitialSampleRate = 16000;
constexpr int kDataTimerMs = 10;

}  // namespace

AudioDeviceIPhone::AudioDeviceIPhone(int32_t id)
    : id_(id), playout_queue_(ms_bufferizer_new()), record_queue_(ms_bufferizer_new()) {}

AudioDeviceIPhone::~AudioDeviceIPhone() {
  // Goes first because the unit's callbacks and the record thread use both queues; after an
  // explicit Terminate it returns at once.
  Terminate();
  ms_bufferizer_destroy(playout_queue_);
  ms_bufferizer_destroy(record_queue_);
}

int32_t AudioDeviceIPhone::Init() {
  std::lock_guard lock(api_mutex_);
  if (initialized_) return 0;
  sample_rate_ = kInitialSampleRate;
  channels_ = 1;
  samples_per_10ms_ = kInitialSampleRate / 100;
  bits_per_sample_ = 16;
  bytes_per_10ms_ = 2 * samples_per_10ms_;
  unit_running_ = false;
  restart_pending_ = false;
  if (!record_thread_.joinable()) {
    // Raised before the thread starts: CaptureWorkerThread returns false on a cleared flag, so the
    // new thread could otherwise end on its first pass.
    record_thread_alive_ = true;
    try {
      record_thread_ = std::thread(&AudioDeviceIPhone::RunCapture, this);
    } catch (const std::system_error& error) {
      record_thread_alive_ = false;
      ortp_error("AudioDeviceIPhone: cannot start ios_audio_module_rec_thread: %s", error.what());
      return -1;
    }
  }
  AudioSessionInitialize(nullptr, nullptr, &AudioDeviceIPhone::AudioSessionInterruptionListener, this);
  initialized_ = true;
  return 0;
}

int32_t AudioDeviceIPhone::Terminate() {
  std::lock_guard lock(api_mutex_);
  if (!initialized_) return 0;
  // A unit left running would call into a device that is going away.
  if (audio_unit_) TearDownUnit();
  playing_ = false;
  recording_ = false;
  platform::audio::AudioSessionRemoveInterruptionListener(this);
  data_event_.StopTimer();
  // The flag falls before the Set, so the thread, which may be in an unbounded wait, wakes and
  // finds it cleared. Without the Set the join could block forever.
  record_thread_alive_ = false;
  data_event_.Set();
  if (record_thread_.joinable()) record_thread_.join();
  initialized_ = false;
  ResetAudioDevice();
  return 0;
}

bool AudioDeviceIPhone::Initialized() const { return initialized_; }

// Accepts only index 0, and only while playout is not initialised; anything else gives -1.
int32_t AudioDeviceIPhone::SetPlayoutDevice(uint16_t index) { return play_is_initialized_ || index != 0 ? -1 : 0; }
int32_t AudioDeviceIPhone::SetRecordingDevice(uint16_t index) { return rec_is_initialized_ || index != 0 ? -1 : 0; }

int32_t AudioDeviceIPhone::InitPlayout() {
  std::lock_guard lock(api_mutex_);
  if (playing_) return -1;
  if (!play_is_initialized_) {
    InitSpeaker();
    play_is_initialized_ = true;
  }
  return 0;
}

bool AudioDeviceIPhone::PlayoutIsInitialized() const { return play_is_initialized_; }

int32_t AudioDeviceIPhone::InitRecording() {
  std::lock_guard lock(api_mutex_);
  if (recording_) return -1;
  if (!rec_is_initialized_) {
    InitMicrophone();
    rec_is_initialized_ = true;
  }
  return 0;
}

bool AudioDeviceIPhone::RecordingIsInitialized() const { return rec_is_initialized_; }

int32_t AudioDeviceIPhone::StartPlayout() {
  std::lock_guard lock(api_mutex_);
  if (!play_is_initialized_) return -1;
  if (playing_) return 0;
  if (!unit_running_ && BuildAndStartUnit() != 0) return -1;
  // Set once the unit runs; until then the render callback answers with silence and asks the
  // engine for nothing.
  playing_ = true;
  return 0;
}

int32_t AudioDeviceIPhone::StopPlayout() {
  std::lock_guard lock(api_mutex_);
  if (!play_is_initialized_) return 0;
  if (!playing_) return -1;
  playing_ = false;
  if (recording_) {
    // Recording still needs the unit, so it stays up; InitPlayout must then run again before the
    // next StartPlayout.
    play_is_initialized_ = false;
  } else {
    TearDownUnit();
  }
  // playing_ is already false here and QueuePlayoutChunk tests it under this same lock, so no
  // chunk fetched before the stop can be queued after the flush.
  std::lock_guard queue_lock(playout_mutex_);
  ms_bufferizer_flush(playout_queue_);
  return 0;
}

bool AudioDeviceIPhone::Playing() const { return playing_; }

int32_t AudioDeviceIPhone::StartRecording() {
  std::lock_guard lock(api_mutex_);
  if (!rec_is_initialized_) return -1;
  if (recording_) return 0;
  // Requested before the unit starts, so the first input callback takes the platform's time stamp
  // instead of continuing the old count.
  relatch_render_time_ = true;
  if (!unit_running_ && BuildAndStartUnit() != 0) return -1;
  recording_ = true;
  // The timer paces the record thread only while there is something to deliver.
  data_event_.StartTimer(kDataTimerMs);
  return 0;
}

int32_t AudioDeviceIPhone::StopRecording() {
  std::lock_guard lock(api_mutex_);
  if (!rec_is_initialized_) return 0;
  if (!recording_) return -1;
  recording_ = false;
  data_event_.StopTimer();
  data_event_.Set();
  if (playing_) {
    rec_is_initialized_ = false;
  } else {
    TearDownUnit();
  }
  std::lock_guard queue_lock(record_mutex_);
  ms_bufferizer_flush(record_queue_);
  return 0;
}

bool AudioDeviceIPhone::Recording() const { return recording_; }

int32_t AudioDeviceIPhone::SetAGC(bool enable) {
  // Read only when the unit is built, so a change while it runs waits for the next build.
  agc_ = enable;
  return 0;
}

bool AudioDeviceIPhone::AGC() const { return agc_; }

int32_t AudioDeviceIPhone::InitSpeaker() {
  std::lock_guard lock(api_mutex_);
  if (playing_) return -1;
  speaker_is_initialized_ = true;
  return 0;
}

bool AudioDeviceIPhone::SpeakerIsInitialized() const { return speaker_is_initialized_; }

int32_t AudioDeviceIPhone::InitMicrophone() {
  std::lock_guard lock(api_mutex_);
  if (recording_) return -1;
  mic_is_initialized_ = true;
  return 0;
}

bool AudioDeviceIPhone::MicrophoneIsInitialized() const { return mic_is_initialized_; }

int32_t AudioDeviceIPhone::PlayoutDelay(uint16_t& delayMS) const {
  delayMS = static_cast<uint16_t>(play_delay_ms_.load());
  return 0;
}

int32_t AudioDeviceIPhone::RecordingDelay(uint16_t& delayMS) const {
  std::lock_guard lock(api_mutex_);
  delayMS = static_cast<uint16_t>(rec_delay_ms_.load());
  return 0;
}

int32_t AudioDeviceIPhone::SetLoudspeakerStatus(bool enable) {
  const uint32_t route = enable ? kAudioSessionOverrideAudioRoute_Speaker : kAudioSessionOverrideAudioRoute_None;
  AudioSessionSetProperty(kAudioSessionProperty_OverrideAudioRoute, sizeof route, &route);
  loudspeaker_ = enable;
  return 0;
}

int32_t AudioDeviceIPhone::GetLoudspeakerStatus(bool& enable) const {
  enable = loudspeaker_;
  return 0;
}

void AudioDeviceIPhone::AttachAudioBuffer(AudioDeviceBuffer* audioBuffer) {
  audio_buffer_ = audioBuffer;
  // Starting values, whose rates BuildAndStartUnit replaces with the shared one if the buffer is
  // attached by then. The pointer must not be null, and the device does not delete it.
  audio_buffer_->SetRecordingSampleRate(kInitialSampleRate);
  audio_buffer_->SetPlayoutSampleRate(kInitialSampleRate);
  audio_buffer_->SetRecordingChannels(1);
  audio_buffer_->SetPlayoutChannels(1);
}

std::unique_ptr<AudioDeviceGeneric> CreateAudioDeviceIPhone(int32_t id) {
  return std::make_unique<AudioDeviceIPhone>(id);
}

void UseAudioDeviceIPhone() { SetAudioDeviceFactory(&CreateAudioDeviceIPhone); }

}  // namespace webrtc
