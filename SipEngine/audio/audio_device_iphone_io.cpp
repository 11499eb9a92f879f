// The I/O side of AudioDeviceIPhone: building and tearing down the unit, its input and render
// callbacks, the record thread and the session's interruptions.
#include <ortp/logging.h>
#include <pthread.h>
#include <sched.h>
#include <sys/time.h>

#include <cstring>

#include "SipEngine/audio/audio_device_iphone.h"
#include "SipEngine/audio/shared_audio_sample_rate.h"
#include "deps/voiceengine/include/audio_device_buffer.h"

namespace webrtc {
namespace {

constexpr AudioUnitElement kSpeakerElement = 0;
constexpr AudioUnitElement kMicrophoneElement = 1;
constexpr int kRecordWaitMs = 100;
constexpr uint32_t kRenderQualityHigh = 96;

void SetRealTimePriority() {
  sched_param param{};
  param.sched_priority = sched_get_priority_max(SCHED_FIFO) - 1;
  // Without the right to it the thread keeps normal priority.
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

// Sends the value with the size of its type, so the argument must have exactly the type the
// property expects, hence uint32_t{1} rather than a plain 1 at the calls. The status is not passed
// on.
template <typename T>
void SetUnit(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const T& value) {
  AudioUnitSetProperty(unit, id, scope, element, &value, sizeof value);
}

template <typename T>
T GetSession(AudioSessionPropertyID id) {
  // Zeroed first, so a property that cannot be read yields 0 unless the call wrote something.
  T value{};
  uint32_t size = sizeof value;
  AudioSessionGetProperty(id, &size, &value);
  return value;
}

int Milliseconds(float seconds) { return static_cast<int>(seconds * 1000 + 0.5f); }

}  // namespace

int32_t AudioDeviceIPhone::BuildAndStartUnit() {
  const int rate = SharedAudioSampleRate();
  // The upper limit also protects record_chunk_: 48000 Hz gives 480 samples, or 960 bytes per 10
  // ms, which is its full size.
  if (rate < 8000 || rate > kMaxSampleRate) {
    ortp_error("AudioDeviceIPhone: no audio unit at %d Hz", rate);
    return -1;
  }
  // Set before the unit is built, because SetUnitProperties takes its format from sample_rate_,
  // and the callbacks and the record thread cut their chunks by the next two. The division drops a
  // remainder: 11025 Hz gives 110 samples and 220 bytes.
  sample_rate_ = rate;
  samples_per_10ms_ = rate / 100;
  bytes_per_10ms_ = 2 * samples_per_10ms_;
  bits_per_sample_ = 16;
  channels_ = 1;
  if (audio_buffer_) {
    audio_buffer_->SetRecordingSampleRate(static_cast<uint32_t>(rate));
    audio_buffer_->SetPlayoutSampleRate(static_cast<uint32_t>(rate));
  }
  if (InitPlayOrRecord() != 0) return -1;
  if (OSStatus status = AudioOutputUnitStart(audio_unit_); status != noErr) return FailUnitSetUp("start", status);
  unit_running_ = true;
  return 0;
}

// A device that cannot open leaves the call without sound, and says so, rather than pretending.
int32_t AudioDeviceIPhone::FailUnitSetUp(const char* step, OSStatus status) {
  // Asked for before TearDownUnit, which clears audio_unit_.
  const std::string reason = platform::audio::AudioUnitFailureReason(audio_unit_);
  ortp_error("AudioDeviceIPhone: the audio unit did not %s (%d): %s", step, static_cast<int>(status),
             reason.empty() ? "no reason given" : reason.c_str());
  TearDownUnit();
  return -1;
}

int32_t AudioDeviceIPhone::InitPlayOrRecord() {
  if (unit_running_) return -1;
  AudioSessionSetActive(true);
  // The category with both directions is needed even for playout alone, since the one unit serves
  // both and SetUnitProperties enables both its sides.
  const uint32_t category = kAudioSessionCategory_PlayAndRecord;
  AudioSessionSetProperty(kAudioSessionProperty_AudioCategory, sizeof category, &category);

  const AudioComponentDescription description{kAudioUnitType_Output, kAudioUnitSubType_VoiceProcessingIO,
                                              kAudioUnitManufacturer_Apple, 0, 0};
  AudioComponent component = AudioComponentFindNext(nullptr, &description);
  if (OSStatus status = AudioComponentInstanceNew(component, &audio_unit_); status != noErr) {
    // TearDownUnit must not dispose of an instance that was never created.
    audio_unit_ = nullptr;
    return FailUnitSetUp("open", status);
  }
  // Stream format and I/O switches must be in place before the unit is initialised, so it is put
  // in the uninitialised state first, configured, and initialised further down.
  AudioUnitUninitialize(audio_unit_);
  SetUnitProperties();

  const double preferred_rate = sample_rate_;
  AudioSessionSetProperty(kAudioSessionProperty_PreferredHardwareSampleRate, sizeof preferred_rate, &preferred_rate);
  if (OSStatus status = AudioUnitInitialize(audio_unit_); status != noErr) return FailUnitSetUp("initialise", status);

  // A request only: 20 ms at 11025 and 22050 Hz, 15 ms at other rates. The hardware settles on its
  // own value, which is read back next.
  const float duration = sample_rate_ == 11025 || sample_rate_ == 22050 ? 0.02f : 0.015f;
  AudioSessionSetProperty(kAudioSessionProperty_PreferredHardwareIOBufferDuration, sizeof duration, &duration);
  current_io_buffer_duration_ms_ =
      static_cast<uint8_t>(Milliseconds(GetSession<float>(kAudioSessionProperty_CurrentHardwareIOBufferDuration)));

  if (agc_) SetUnit(audio_unit_, kAUVoiceIOProperty_VoiceProcessingEnableAGC, kAudioUnitScope_Global,
                    kMicrophoneElement, uint32_t{1});
  SetUnit(audio_unit_, kAudioUnitProperty_RenderQuality, kAudioUnitScope_Global, 0, kRenderQualityHigh);
  ReadSessionFigures();
  render_buffer_list_.mNumberBuffers = 1;
  render_buffer_list_.mBuffers[0].mNumberChannels = static_cast<uint32_t>(channels_);
  return 0;
}

// Both callbacks see the same format, signed 16-bit mono at sample_rate_. On the microphone
// element the output scope is the side that faces the app, on the speaker element the input scope,
// so the format is set there and not on the hardware sides.
void AudioDeviceIPhone::SetUnitProperties() {
  AudioStreamBasicDescription format{};
  format.mSampleRate = sample_rate_;
  format.mFormatID = kAudioFormatLinearPCM;
  format.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
  format.mBytesPerPacket = 2;
  format.mFramesPerPacket = 1;
  format.mBytesPerFrame = 2;
  format.mChannelsPerFrame = 1;
  format.mBitsPerChannel = 16;
  SetUnit(audio_unit_, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Input, kMicrophoneElement, uint32_t{1});
  SetUnit(audio_unit_, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, kMicrophoneElement, format);
  SetUnit(audio_unit_, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Output, kSpeakerElement, uint32_t{1});
  SetUnit(audio_unit_, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, kSpeakerElement, format);
  SetUnit(audio_unit_, kAudioUnitProperty_ShouldAllocateBuffer, kAudioUnitScope_Output, kSpeakerElement, uint32_t{0});
  SetUnit(audio_unit_, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, kSpeakerElement,
          AURenderCallbackStruct{&AudioDeviceIPhone::PlayoutProcess, this});
  SetUnit(audio_unit_, kAudioOutputUnitProperty_SetInputCallback, kAudioUnitScope_Global, kMicrophoneElement,
          AURenderCallbackStruct{&AudioDeviceIPhone::RecordProcess, this});
}

// The figures the unit and the session report once set up; the latencies feed echo control.
void AudioDeviceIPhone::ReadSessionFigures() {
  double unit_latency = 0;
  uint32_t size = sizeof unit_latency;
  AudioUnitGetProperty(audio_unit_, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &unit_latency, &size);
  const float input_latency = GetSession<float>(kAudioSessionProperty_CurrentHardwareInputLatency);
  const float output_latency = GetSession<float>(kAudioSessionProperty_CurrentHardwareOutputLatency);
  const auto hardware_rate = GetSession<double>(kAudioSessionProperty_CurrentHardwareSampleRate);
  ortp_message("AudioDeviceIPhone: unit at %.0f Hz, I/O buffer %d ms, latency in %.1f ms out %.1f ms unit %.1f ms",
               hardware_rate, current_io_buffer_duration_ms_, input_latency * 1000, output_latency * 1000,
               unit_latency * 1000);
  // Only a first estimate: each render callback that delivers sound overwrites it. The recording
  // figure stays until the next build.
  play_delay_ms_ = Milliseconds(output_latency);
  rec_delay_ms_ = Milliseconds(input_latency);
}

// Works without a unit too, then only clearing the flag and switching the session off. Nulling
// audio_unit_ keeps a second call from disposing of it twice.
void AudioDeviceIPhone::TearDownUnit() {
  if (audio_unit_) {
    AudioUnitUninitialize(audio_unit_);
    AudioOutputUnitStop(audio_unit_);
    AudioComponentInstanceDispose(audio_unit_);
    audio_unit_ = nullptr;
  }
  unit_running_ = false;
  AudioSessionSetActive(false);
}

OSStatus AudioDeviceIPhone::RecordProcess(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                          const AudioTimeStamp* inTimeStamp, uint32_t inBusNumber,
                                          uint32_t inNumberFrames, AudioBufferList*) {
  return static_cast<AudioDeviceIPhone*>(inRefCon)->RecordProcessImpl(ioActionFlags, inTimeStamp, inBusNumber,
                                                                      inNumberFrames);
}

// On the platform's I/O thread: render, queue and signal, nothing more.
OSStatus AudioDeviceIPhone::RecordProcessImpl(AudioUnitRenderActionFlags* ioActionFlags,
                                              const AudioTimeStamp* inTimeStamp, uint32_t inBusNumber,
                                              uint32_t inNumberFrames) {
  const uint32_t bytes = inNumberFrames * static_cast<uint32_t>(bits_per_sample_) / 8;
  // The exchange uses up the request, so one callback copies the platform's time stamp and the
  // following ones go on from the count kept below.
  if (relatch_render_time_.exchange(false) || render_time_stamp_.mSampleTime < 0)
    render_time_stamp_ = *inTimeStamp;
  mblk_t* block = allocb(bytes, 0);
  render_buffer_list_.mBuffers[0].mDataByteSize = bytes;
  // The unit writes straight into the message block, which saves a copy; b_wptr moves only once
  // the render has succeeded.
  render_buffer_list_.mBuffers[0].mData = block->b_wptr;
  const OSStatus status = AudioUnitRender(audio_unit_, ioActionFlags, &render_time_stamp_, inBusNumber,
                                          inNumberFrames, &render_buffer_list_);
  // The render also runs while not recording, with its result thrown away. A failed render loses
  // this buffer but is not reported to the platform.
  if (status != noErr || !recording_) {
    freemsg(block);
    return noErr;
  }
  block->b_wptr += bytes;
  {
    std::lock_guard lock(record_mutex_);
    ms_bufferizer_put(record_queue_, block);
  }
  // Kept as the device has always counted: a quarter of the frames for 16-bit samples.
  render_time_stamp_.mSampleTime += bytes / (static_cast<uint32_t>(bits_per_sample_) / 2);
  data_event_.Set();
  return noErr;
}

OSStatus AudioDeviceIPhone::PlayoutProcess(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                           const AudioTimeStamp*, uint32_t, uint32_t inNumberFrames,
                                           AudioBufferList* ioData) {
  return static_cast<AudioDeviceIPhone*>(inRefCon)->PlayoutProcessImpl(ioActionFlags, inNumberFrames, ioData);
}

OSStatus AudioDeviceIPhone::PlayoutSilence(AudioUnitRenderActionFlags* ioActionFlags, AudioBufferList* ioData) {
  ioData->mBuffers[0].mDataByteSize = 0;
  *ioActionFlags |= kAudioUnitRenderAction_OutputIsSilence;
  return noErr;
}

// Pulls one 10 ms chunk from the engine (outside the queue's lock) and queues it while playing.
bool AudioDeviceIPhone::QueuePlayoutChunk() {
  const int samples = samples_per_10ms_;
  audio_buffer_->RequestPlayoutData(static_cast<uint32_t>(samples));
  mblk_t* block = allocb(static_cast<size_t>(2 * samples), 0);
  // Anything but a full chunk is dropped, and the render callback then returns -2.
  if (audio_buffer_->GetPlayoutData(block->b_wptr) != samples) {
    freemsg(block);
    return false;
  }
  block->b_wptr += 2 * samples;
  std::lock_guard lock(playout_mutex_);
  // StopPlayout may have run while the engine was asked. The block is then freed, and true still
  // goes back, so that the caller loops, sees playing_ false and answers with silence.
  if (playing_) {
    ms_bufferizer_put(playout_queue_, block);
  } else {
    freemsg(block);
  }
  return true;
}

OSStatus AudioDeviceIPhone::PlayoutProcessImpl(AudioUnitRenderActionFlags* ioActionFlags, uint32_t inNumberFrames,
                                               AudioBufferList* ioData) {
  const size_t needed = inNumberFrames * static_cast<size_t>(bits_per_sample_) / 8;
  if (!playing_ || !audio_buffer_ || ioData->mBuffers[0].mDataByteSize < needed)
    return PlayoutSilence(ioActionFlags, ioData);
  // Tops up the queue a chunk at a time until the request fits. At 16 kHz, 256 frames need 512
  // bytes: from empty, two 320-byte chunks go in, and the 128 bytes left over serve the next
  // callback. The lock is released before each QueuePlayoutChunk, which takes it itself;
  // playout_mutex_ is not recursive.
  for (;;) {
    {
      std::lock_guard lock(playout_mutex_);
      if (!playing_) return PlayoutSilence(ioActionFlags, ioData);
      if (ms_bufferizer_get_avail(playout_queue_) >= needed) {
        ms_bufferizer_read(playout_queue_, static_cast<uint8_t*>(ioData->mBuffers[0].mData), needed);
        break;
      }
    }
    if (!QueuePlayoutChunk()) return -2;
  }
  ioData->mBuffers[0].mDataByteSize = static_cast<uint32_t>(needed);
  // Depends on the frame count alone: 256 frames give 256 * 16 / 128 + 5 = 37.
  play_delay_ms_ = static_cast<int>(inNumberFrames) * bits_per_sample_ / 128 + 5;
  return noErr;
}

void AudioDeviceIPhone::RunCapture(AudioDeviceIPhone* self) {
  // The kernel keeps 15 characters of a thread's name.
  pthread_setname_np(pthread_self(), "ios_audio_modul");
  SetRealTimePriority();
  while (self->CaptureWorkerThread()) {
  }
}

bool AudioDeviceIPhone::CaptureWorkerThread() {
  if (!record_thread_alive_) return false;
  if (playing_ && recording_ && restart_pending_) TryRestartUnit();
  // While not recording the thread has nothing to do until StartRecording or Terminate.
  const int wait_ms = recording_ ? kRecordWaitMs : TimedEvent::kForever;
  // Wakes on a Set or a timer tick; recording_ is tested again because it may have changed during
  // the wait.
  if (data_event_.Wait(wait_ms) && recording_ && audio_buffer_) DeliverRecordedChunks();
  return record_thread_alive_;
}

// About one pass in ten, as the device has always paced its restarts.
void AudioDeviceIPhone::TryRestartUnit() {
  timeval now{};
  gettimeofday(&now, nullptr);
  // Goes on only when the microseconds end in 0: 123450 passes, 123457 does not.
  if (now.tv_usec % 10 != 0) return;
  // Never wait for the API lock: Terminate holds it while it waits for this thread to end.
  std::unique_lock lock(api_mutex_, std::try_to_lock);
  // A busy lock, a missing unit or a failed start leaves restart_pending_ set, so a later pass can
  // try again.
  if (lock.owns_lock() && audio_unit_ && AudioOutputUnitStart(audio_unit_) == noErr) restart_pending_ = false;
}

void AudioDeviceIPhone::DeliverRecordedChunks() {
  std::unique_lock lock(record_mutex_);
  // At 16 kHz, a 512-byte input yields one 320-byte chunk and leaves 192; the next 512 make 704,
  // good for two chunks with 64 left.
  while (ms_bufferizer_get_avail(record_queue_) >= static_cast<size_t>(bytes_per_10ms_)) {
    const int samples = samples_per_10ms_;
    ms_bufferizer_read(record_queue_, record_chunk_, static_cast<size_t>(2 * samples));
    // The engine is called without the lock, so the input callback can go on queueing;
    // record_chunk_ belongs to this thread and needs no guard.
    lock.unlock();
    audio_buffer_->SetRecordedBuffer(record_chunk_, static_cast<uint32_t>(samples));
    audio_buffer_->SetVQEData(play_delay_ms_, rec_delay_ms_, 0);
    audio_buffer_->DeliverRecordedData();
    lock.lock();
  }
}

void AudioDeviceIPhone::AudioSessionInterruptionListener(void* inClientData, uint32_t inInterruptionState) {
  auto* self = static_cast<AudioDeviceIPhone*>(inClientData);
  // Keeps the unit from being torn down between the test and the stop.
  std::lock_guard lock(self->api_mutex_);
  if (!self->unit_running_) return;
  if (inInterruptionState == kAudioSessionBeginInterruption) {
    // unit_running_ stays true, so the end of the interruption is not ignored above and a Start
    // call does not build a second unit.
    AudioOutputUnitStop(self->audio_unit_);
  } else if (inInterruptionState == kAudioSessionEndInterruption) {
    AudioSessionSetActive(true);
    self->restart_pending_ = true;
  }
}

}  // namespace webrtc
