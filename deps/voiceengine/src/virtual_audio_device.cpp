/*
 * Stands in for a sound card: audio is captured from a WAV file or as silence, and playout can be
 * written to another WAV file. Step is the heartbeat, moving one 10 ms mono chunk each way through
 * the attached AudioDeviceBuffer; with real_time set, a clock thread started by Init calls it,
 * otherwise time moves only when Step is called from outside. Each direction must be initialised
 * before it is started, and stopping it clears both states. mutex_ keeps control calls and Step
 * apart.
 */
#include "deps/voiceengine/include/virtual_audio_device.h"

#include <sndfile.h>

#include <pthread.h>

#include <chrono>
#include <cstring>
#include <system_error>

#include "deps/voiceengine/include/audio_device_buffer.h"
#include "deps/voiceengine/src/resampler.h"

namespace webrtc {

// Capture samples from a WAV file at the device's rate; silence once it ends (unless looping).
class VirtualAudioDevice::WavSource {
 public:
  // When the open fails file_ stays null; ok() reports it, and Init then drops the source.
  WavSource(const std::string& path, int rate, bool loop) : rate_(rate), loop_(loop) {
    SF_INFO info{};
    file_ = sf_open(path.c_str(), SFM_READ, &info);
    file_rate_ = info.samplerate;
    file_channels_ = info.channels;
  }
  ~WavSource() {
    if (file_) sf_close(file_);
  }
  bool ok() const { return file_ != nullptr; }

  // Fills out with exactly count samples. The file is read in 10 ms pieces (441 frames at 44100
  // Hz), reduced to one channel and resampled into pending_, and what is left over there serves
  // the next call.
  void Read(int16_t* out, size_t count) {
    while (pending_.size() < count && file_) {
      const size_t frames = static_cast<size_t>(file_rate_ / 100);
      const size_t channels = static_cast<size_t>(file_channels_);
      raw_.resize(frames * channels);
      sf_count_t got = sf_readf_short(file_, raw_.data(), static_cast<sf_count_t>(frames));
      if (got <= 0) {
        // Without looping the file stays open at its end, so later calls land here again and
        // return silence.
        if (!loop_ || sf_seek(file_, 0, SEEK_SET) < 0) break;
        continue;
      }
      // The first channel of each frame, packed in place.
      for (size_t i = 1; i < static_cast<size_t>(got) && channels > 1; ++i) raw_[i] = raw_[i * channels];
      resampler_.Process(file_rate_, rate_, raw_.data(), static_cast<size_t>(got), pending_);
    }
    const size_t take = std::min(count, pending_.size());
    std::copy(pending_.begin(), pending_.begin() + static_cast<long>(take), out);
    // After the end of the file the last samples may fill only part of the chunk; zeros make up
    // the rest.
    std::fill(out + take, out + count, 0);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(take));
  }

 private:
  SNDFILE* file_ = nullptr;
  int rate_;
  bool loop_;
  int file_rate_ = 0;
  int file_channels_ = 1;
  voe::Resampler resampler_;
  std::vector<int16_t> raw_;      // one read from the file
  std::vector<int16_t> pending_;  // at the device's rate
};

// Writes playout as a mono 16-bit PCM WAV file. When the file cannot be opened, file_ is null and
// samples are dropped without an error.
class VirtualAudioDevice::WavSink {
 public:
  WavSink(const std::string& path, int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    file_ = sf_open(path.c_str(), SFM_WRITE, &info);
  }
  ~WavSink() {
    // Closing is what completes the lengths in the WAV header, so the file is finished only when
    // the sink is destroyed.
    if (file_) sf_close(file_);
  }
  void Write(const int16_t* samples, size_t count) {
    if (file_) sf_write_short(file_, samples, static_cast<sf_count_t>(count));
  }

 private:
  SNDFILE* file_ = nullptr;
};

// A chunk is 10 ms, 480 samples at 48000 Hz. The one chunk_ buffer serves both capture and
// playout, which works because Step runs them one after the other.
VirtualAudioDevice::VirtualAudioDevice(VirtualAudioDeviceConfig config)
    : config_(std::move(config)), chunk_samples_(config_.sample_rate / 100), chunk_(static_cast<size_t>(chunk_samples_)) {}

// The clock thread uses this object, so it has to be joined before the members go away.
VirtualAudioDevice::~VirtualAudioDevice() { Terminate(); }

// One 10 ms tick, capture first. The lock is held through the buffer calls, so a stop from another
// thread waits for the chunk in progress and no further chunk of that direction follows it.
// Without a buffer the tick does nothing, and rendered_samples_ stands still.
void VirtualAudioDevice::Step() {
  std::lock_guard lock(mutex_);
  if (!buffer_) return;
  if (recording_) CaptureChunk();
  if (playing_) RenderChunk();
}

void VirtualAudioDevice::CaptureChunk() {
  if (source_) {
    source_->Read(chunk_.data(), chunk_.size());
  } else {
    std::fill(chunk_.begin(), chunk_.end(), 0);
  }
  // The samples and delays have to be in the buffer before DeliverRecordedData passes them on.
  buffer_->SetRecordedBuffer(chunk_.data(), static_cast<uint32_t>(chunk_samples_));
  // The two tens are the delays in ms that PlayoutDelay and RecordingDelay also report.
  buffer_->SetVQEData(10, 10, 0);
  buffer_->DeliverRecordedData();
}

void VirtualAudioDevice::RenderChunk() {
  const int32_t got = buffer_->RequestPlayoutData(static_cast<uint32_t>(chunk_samples_));
  // chunk_ may still hold the microphone samples of this same tick; clearing it makes playout
  // silent, not an echo of them, when the request returned nothing.
  std::fill(chunk_.begin(), chunk_.end(), 0);
  if (got > 0) buffer_->GetPlayoutData(chunk_.data());
  if (sink_) sink_->Write(chunk_.data(), chunk_.size());
  // Counts silent chunks too, so it measures playout time and not audio received.
  rendered_samples_ += chunk_samples_;
}

// Deadlines are absolute, so the time Step takes does not add up as drift. After a late tick the
// loop catches up without sleeping: if the Step due at 10 ms ends at 35 ms, those due at 20 and 30
// ms run at once and the next waits until 40 ms.
void VirtualAudioDevice::RunClock() {
  auto next = std::chrono::steady_clock::now();
  while (clock_running_) {
    next += std::chrono::milliseconds(10);
    std::this_thread::sleep_until(next);
    Step();
  }
}

int32_t VirtualAudioDevice::ActiveAudioLayer(AudioDeviceModule::AudioLayer& audioLayer) const {
  audioLayer = AudioDeviceModule::kDummyAudio;
  return 0;
}

// A repeated call succeeds without doing anything. On failure the source is dropped again and
// initialized_ stays false, so Init can be retried.
int32_t VirtualAudioDevice::Init() {
  std::lock_guard lock(mutex_);
  if (initialized_) return 0;
  if (!config_.capture_wav.empty()) {
    source_ = std::make_unique<WavSource>(config_.capture_wav, config_.sample_rate, config_.loop_capture);
    if (!source_->ok()) {
      source_.reset();
      return -1;
    }
  }
  if (config_.real_time) {
    // Set before the thread starts, or RunClock could leave at once. The thread's first Step then
    // waits for mutex_ if Init still holds it.
    clock_running_ = true;
    try {
      clock_thread_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "voe_virtual_dev");
        RunClock();
      });
    } catch (const std::system_error&) {
      clock_running_ = false;
      source_.reset();
      return -1;
    }
  }
  initialized_ = true;
  return 0;
}

int32_t VirtualAudioDevice::Terminate() {
  clock_running_ = false;
  // Joined before mutex_ is taken: the thread's Step needs that lock, so joining while holding it
  // would deadlock. For the same reason Terminate must not be called from within Step.
  if (clock_thread_.joinable()) clock_thread_.join();
  std::lock_guard lock(mutex_);
  playing_ = recording_ = play_initialized_ = rec_initialized_ = false;
  initialized_ = false;
  // Destroying the sink closes the playout file; a later StartPlayout opens the same path afresh
  // and overwrites it.
  sink_.reset();
  source_.reset();
  return 0;
}

bool VirtualAudioDevice::Initialized() const {
  std::lock_guard lock(mutex_);
  return initialized_;
}

int16_t VirtualAudioDevice::PlayoutDevices() { return 1; }
int16_t VirtualAudioDevice::RecordingDevices() { return 1; }

// There is one device, index 0. Either output may be null when the caller does not want it.
int32_t VirtualAudioDevice::PlayoutDeviceName(uint16_t index, char name[kAdmMaxDeviceNameSize],
                                              char guid[kAdmMaxGuidSize]) {
  if (index != 0) return -1;
  if (name) snprintf(name, kAdmMaxDeviceNameSize, "virtual playout");
  if (guid) snprintf(guid, kAdmMaxGuidSize, "virtual-playout");
  return 0;
}

int32_t VirtualAudioDevice::RecordingDeviceName(uint16_t index, char name[kAdmMaxDeviceNameSize],
                                                char guid[kAdmMaxGuidSize]) {
  if (index != 0) return -1;
  if (name) snprintf(name, kAdmMaxDeviceNameSize, "virtual capture");
  if (guid) snprintf(guid, kAdmMaxGuidSize, "virtual-capture");
  return 0;
}

// Index 0 is accepted with nothing to switch, since it is the only device; choosing by Windows
// device type is refused.
int32_t VirtualAudioDevice::SetPlayoutDevice(uint16_t index) { return index == 0 ? 0 : -1; }
int32_t VirtualAudioDevice::SetPlayoutDevice(AudioDeviceModule::WindowsDeviceType) { return -1; }
int32_t VirtualAudioDevice::SetRecordingDevice(uint16_t index) { return index == 0 ? 0 : -1; }
int32_t VirtualAudioDevice::SetRecordingDevice(AudioDeviceModule::WindowsDeviceType) { return -1; }

int32_t VirtualAudioDevice::PlayoutIsAvailable(bool& available) {
  available = true;
  return 0;
}

// Refused while playing. It also marks the speaker as initialised, so a separate InitSpeaker is
// not needed first.
int32_t VirtualAudioDevice::InitPlayout() {
  std::lock_guard lock(mutex_);
  if (playing_) return -1;
  play_initialized_ = speaker_initialized_ = true;
  return 0;
}

bool VirtualAudioDevice::PlayoutIsInitialized() const {
  std::lock_guard lock(mutex_);
  return play_initialized_;
}

int32_t VirtualAudioDevice::RecordingIsAvailable(bool& available) {
  available = true;
  return 0;
}

// The capture side of InitPlayout: refused while recording, and it marks the microphone as
// initialised too.
int32_t VirtualAudioDevice::InitRecording() {
  std::lock_guard lock(mutex_);
  if (recording_) return -1;
  rec_initialized_ = mic_initialized_ = true;
  return 0;
}

bool VirtualAudioDevice::RecordingIsInitialized() const {
  std::lock_guard lock(mutex_);
  return rec_initialized_;
}

// Needs InitPlayout first, also after each StopPlayout, which clears play_initialized_.
int32_t VirtualAudioDevice::StartPlayout() {
  std::lock_guard lock(mutex_);
  if (!play_initialized_) return -1;
  // The sink is made once and kept over StopPlayout, so stopping and starting again goes on in the
  // same file, without a gap for the pause.
  if (!sink_ && !config_.render_wav.empty()) sink_ = std::make_unique<WavSink>(config_.render_wav, config_.sample_rate);
  playing_ = true;
  return 0;
}

int32_t VirtualAudioDevice::StopPlayout() {
  std::lock_guard lock(mutex_);
  playing_ = play_initialized_ = false;
  return 0;
}

bool VirtualAudioDevice::Playing() const {
  std::lock_guard lock(mutex_);
  return playing_;
}

// Needs InitRecording first. Capture begins with the next Step, and the WAV source goes on from
// where it was, since StopRecording does not rewind it.
int32_t VirtualAudioDevice::StartRecording() {
  std::lock_guard lock(mutex_);
  if (!rec_initialized_) return -1;
  recording_ = true;
  return 0;
}

int32_t VirtualAudioDevice::StopRecording() {
  std::lock_guard lock(mutex_);
  recording_ = rec_initialized_ = false;
  return 0;
}

bool VirtualAudioDevice::Recording() const {
  std::lock_guard lock(mutex_);
  return recording_;
}

// The flag is only remembered for AGC() to return; CaptureChunk applies no gain.
int32_t VirtualAudioDevice::SetAGC(bool enable) {
  std::lock_guard lock(mutex_);
  agc_ = enable;
  return 0;
}

bool VirtualAudioDevice::AGC() const {
  std::lock_guard lock(mutex_);
  return agc_;
}

int32_t VirtualAudioDevice::SetWaveOutVolume(uint16_t, uint16_t) { return -1; }
int32_t VirtualAudioDevice::WaveOutVolume(uint16_t&, uint16_t&) const { return -1; }

int32_t VirtualAudioDevice::SpeakerIsAvailable(bool& available) {
  available = true;
  return 0;
}

int32_t VirtualAudioDevice::InitSpeaker() {
  std::lock_guard lock(mutex_);
  speaker_initialized_ = true;
  return 0;
}

bool VirtualAudioDevice::SpeakerIsInitialized() const {
  std::lock_guard lock(mutex_);
  return speaker_initialized_;
}

int32_t VirtualAudioDevice::MicrophoneIsAvailable(bool& available) {
  available = true;
  return 0;
}

int32_t VirtualAudioDevice::InitMicrophone() {
  std::lock_guard lock(mutex_);
  mic_initialized_ = true;
  return 0;
}

bool VirtualAudioDevice::MicrophoneIsInitialized() const {
  std::lock_guard lock(mutex_);
  return mic_initialized_;
}

// No hardware volume, mute, boost or stereo.
int32_t VirtualAudioDevice::SpeakerVolumeIsAvailable(bool& available) {
  available = false;
  return 0;
}
int32_t VirtualAudioDevice::SetSpeakerVolume(uint32_t) { return -1; }
int32_t VirtualAudioDevice::SpeakerVolume(uint32_t&) const { return -1; }
int32_t VirtualAudioDevice::MaxSpeakerVolume(uint32_t&) const { return -1; }
int32_t VirtualAudioDevice::MinSpeakerVolume(uint32_t&) const { return -1; }
int32_t VirtualAudioDevice::SpeakerVolumeStepSize(uint16_t&) const { return -1; }
int32_t VirtualAudioDevice::MicrophoneVolumeIsAvailable(bool& available) {
  available = false;
  return 0;
}
int32_t VirtualAudioDevice::SetMicrophoneVolume(uint32_t) { return -1; }
int32_t VirtualAudioDevice::MicrophoneVolume(uint32_t&) const { return -1; }
int32_t VirtualAudioDevice::MaxMicrophoneVolume(uint32_t&) const { return -1; }
int32_t VirtualAudioDevice::MinMicrophoneVolume(uint32_t&) const { return -1; }
int32_t VirtualAudioDevice::MicrophoneVolumeStepSize(uint16_t&) const { return -1; }
int32_t VirtualAudioDevice::SpeakerMuteIsAvailable(bool& available) {
  available = false;
  return 0;
}
int32_t VirtualAudioDevice::SetSpeakerMute(bool) { return -1; }
int32_t VirtualAudioDevice::SpeakerMute(bool&) const { return -1; }
int32_t VirtualAudioDevice::MicrophoneMuteIsAvailable(bool& available) {
  available = false;
  return 0;
}
int32_t VirtualAudioDevice::SetMicrophoneMute(bool) { return -1; }
int32_t VirtualAudioDevice::MicrophoneMute(bool&) const { return -1; }
int32_t VirtualAudioDevice::MicrophoneBoostIsAvailable(bool& available) {
  available = false;
  return 0;
}
int32_t VirtualAudioDevice::SetMicrophoneBoost(bool) { return -1; }
int32_t VirtualAudioDevice::MicrophoneBoost(bool&) const { return -1; }
int32_t VirtualAudioDevice::StereoPlayoutIsAvailable(bool& available) {
  available = false;
  return 0;
}
// Turning stereo off succeeds because mono is what the device already has; turning it on fails.
// SetStereoRecording works the same way.
int32_t VirtualAudioDevice::SetStereoPlayout(bool enable) { return enable ? -1 : 0; }
int32_t VirtualAudioDevice::StereoPlayout(bool& enabled) const {
  enabled = false;
  return 0;
}
int32_t VirtualAudioDevice::StereoRecordingIsAvailable(bool& available) {
  available = false;
  return 0;
}
int32_t VirtualAudioDevice::SetStereoRecording(bool enable) { return enable ? -1 : 0; }
int32_t VirtualAudioDevice::StereoRecording(bool& enabled) const {
  enabled = false;
  return 0;
}

// Accepted and ignored: the chunk length stays 10 ms, as PlayoutBuffer reports.
int32_t VirtualAudioDevice::SetPlayoutBuffer(const AudioDeviceModule::BufferType, uint16_t) { return 0; }
int32_t VirtualAudioDevice::PlayoutBuffer(AudioDeviceModule::BufferType& type, uint16_t& sizeMS) const {
  type = AudioDeviceModule::kAdaptiveBufferSize;
  sizeMS = 10;
  return 0;
}
// Fixed at one chunk. Keep it and RecordingDelay equal to the figures CaptureChunk gives to
// SetVQEData.
int32_t VirtualAudioDevice::PlayoutDelay(uint16_t& delayMS) const {
  delayMS = 10;
  return 0;
}
int32_t VirtualAudioDevice::RecordingDelay(uint16_t& delayMS) const {
  delayMS = 10;
  return 0;
}
int32_t VirtualAudioDevice::CPULoad(uint16_t& load) const {
  load = 0;
  return 0;
}

// There is no routing to change, so the setting is just stored for GetLoudspeakerStatus.
int32_t VirtualAudioDevice::SetLoudspeakerStatus(bool enable) {
  std::lock_guard lock(mutex_);
  loudspeaker_ = enable;
  return 0;
}

int32_t VirtualAudioDevice::GetLoudspeakerStatus(bool& enable) const {
  std::lock_guard lock(mutex_);
  enable = loudspeaker_;
  return 0;
}

// With no hardware behind the device there is nothing to reset, and warnings and errors are never
// raised.
int32_t VirtualAudioDevice::ResetAudioDevice() { return 0; }
bool VirtualAudioDevice::PlayoutWarning() const { return false; }
bool VirtualAudioDevice::PlayoutError() const { return false; }
bool VirtualAudioDevice::RecordingWarning() const { return false; }
bool VirtualAudioDevice::RecordingError() const { return false; }
void VirtualAudioDevice::ClearPlayoutWarning() {}
void VirtualAudioDevice::ClearPlayoutError() {}
void VirtualAudioDevice::ClearRecordingWarning() {}
void VirtualAudioDevice::ClearRecordingError() {}

// The buffer is not owned. Passing null detaches it, and since Step holds the same lock, the old
// buffer is out of use here once this returns.
void VirtualAudioDevice::AttachAudioBuffer(AudioDeviceBuffer* audioBuffer) {
  std::lock_guard lock(mutex_);
  buffer_ = audioBuffer;
  if (!buffer_) return;
  // Both directions are declared as mono at the configured rate, which is the format of the chunks
  // Step exchanges; the buffer has to know it before the first tick.
  buffer_->SetRecordingSampleRate(static_cast<uint32_t>(config_.sample_rate));
  buffer_->SetPlayoutSampleRate(static_cast<uint32_t>(config_.sample_rate));
  buffer_->SetRecordingChannels(1);
  buffer_->SetPlayoutChannels(1);
}

}  // namespace webrtc
