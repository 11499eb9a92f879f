/*
 * Presents a simulated sound card as the engine's audio device. The card's cycles come back as
 * OnInput, which passes captured samples to the attached buffer, and OnRender, which fetches
 * playout samples from it. Init opens the card, then each direction needs its own Init and Start
 * call; FollowDirections keeps the one card running while either direction is active. API calls
 * change the state under mutex_, while the two callbacks read the direction flags without it.
 */
#include "deps/voiceengine/include/virtual_audio_device.h"

#include <algorithm>

#include "deps/voiceengine/include/audio_device_buffer.h"

namespace webrtc {
namespace {

// Used both for the buffer's SetVQEData and for the two delay queries, so the figures given to the
// audio processing and to callers agree.
constexpr uint16_t kDelayMs = 10;  // one cycle each way

// The sample rate is not part of this copy: it goes to the card in Init, through Open.
platform::audio::VirtualAudioHardwareConfig CardConfig(const VirtualAudioDeviceConfig& config) {
  platform::audio::VirtualAudioHardwareConfig card;
  card.capture_wav = config.capture_wav;
  card.loop_capture = config.loop_capture;
  card.render_wav = config.render_wav;
  card.real_time = config.real_time;
  return card;
}

}  // namespace

VirtualAudioDevice::VirtualAudioDevice(VirtualAudioDeviceConfig config)
    : sample_rate_(config.sample_rate), card_(CardConfig(config)) {}

// Stops and closes the card while the members its callbacks use still exist.
VirtualAudioDevice::~VirtualAudioDevice() { Terminate(); }

void VirtualAudioDevice::Step() { card_.Step(); }

void VirtualAudioDevice::OnInput(const AudioTimeStamp& time, uint32_t frames) {
  if (!recording_) return;
  chunk_.resize(frames);
  // A failed read drops the whole chunk, so stale samples are not delivered.
  if (card_.ReadInput(time, chunk_.data(), frames) != 0) return;
  // Samples and delays must be set before DeliverRecordedData, which passes on what the buffer
  // then holds.
  buffer_->SetRecordedBuffer(chunk_.data(), frames);
  buffer_->SetVQEData(kDelayMs, kDelayMs, 0);
  buffer_->DeliverRecordedData();
}

void VirtualAudioDevice::OnRender(const AudioTimeStamp&, int16_t* out, uint32_t frames) {
  // Silence comes first, so the card gets defined samples when playout is off or
  // RequestPlayoutData yields nothing.
  std::fill(out, out + frames, int16_t{0});
  if (playing_ && buffer_->RequestPlayoutData(frames) > 0) buffer_->GetPlayoutData(out);
}

// Call with mutex_ held, after changing playing_ or recording_. Stopping playout during a
// recording leaves the card running, since both directions share it.
int32_t VirtualAudioDevice::FollowDirections() {
  if (!playing_ && !recording_) {
    card_.Stop();
    return 0;
  }
  // Ten milliseconds per cycle: 16000 Hz gives 160 frames, 8000 Hz gives 80.
  return card_.Start(static_cast<uint32_t>(sample_rate_ / 100));
}

int32_t VirtualAudioDevice::ActiveAudioLayer(AudioDeviceModule::AudioLayer& audioLayer) const {
  audioLayer = AudioDeviceModule::kDummyAudio;
  return 0;
}

int32_t VirtualAudioDevice::Init() {
  std::lock_guard lock(mutex_);
  if (initialized_) return 0;
  // Passing *this makes the card call back into this object. On failure initialized_ stays false,
  // so a later Init tries again.
  if (card_.Open({sample_rate_, true, true}, *this) != 0) return -1;
  initialized_ = true;
  return 0;
}

int32_t VirtualAudioDevice::Terminate() {
  std::lock_guard lock(mutex_);
  // Cleared before the card stops, so a callback that starts meanwhile delivers no recording and
  // renders silence.
  playing_ = recording_ = false;
  card_.Stop();
  card_.Close();
  play_initialized_ = rec_initialized_ = initialized_ = false;
  return 0;
}

bool VirtualAudioDevice::Initialized() const {
  std::lock_guard lock(mutex_);
  return initialized_;
}

int32_t VirtualAudioDevice::InitPlayout() {
  std::lock_guard lock(mutex_);
  // Refused during playout; StopPlayout has to come first.
  if (playing_) return -1;
  play_initialized_ = speaker_initialized_ = true;
  return 0;
}

bool VirtualAudioDevice::PlayoutIsInitialized() const {
  std::lock_guard lock(mutex_);
  return play_initialized_;
}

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

int32_t VirtualAudioDevice::StartPlayout() {
  std::lock_guard lock(mutex_);
  // Needs both Init and InitPlayout. StopPlayout clears play_initialized_, so each restart needs
  // InitPlayout again.
  if (!play_initialized_ || !initialized_) return -1;
  playing_ = true;
  return FollowDirections();
}

int32_t VirtualAudioDevice::StopPlayout() {
  std::lock_guard lock(mutex_);
  playing_ = false;
  play_initialized_ = false;
  return FollowDirections();
}

bool VirtualAudioDevice::Playing() const { return playing_; }

int32_t VirtualAudioDevice::StartRecording() {
  std::lock_guard lock(mutex_);
  if (!rec_initialized_ || !initialized_) return -1;
  recording_ = true;
  return FollowDirections();
}

int32_t VirtualAudioDevice::StopRecording() {
  std::lock_guard lock(mutex_);
  recording_ = false;
  // As with playout, the next StartRecording fails until InitRecording is called again.
  rec_initialized_ = false;
  return FollowDirections();
}

bool VirtualAudioDevice::Recording() const { return recording_; }

int32_t VirtualAudioDevice::SetAGC(bool enable) {
  std::lock_guard lock(mutex_);
  // Only remembered for AGC(); the sample path here does not consult it.
  agc_ = enable;
  return 0;
}

bool VirtualAudioDevice::AGC() const {
  std::lock_guard lock(mutex_);
  return agc_;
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

int32_t VirtualAudioDevice::InitMicrophone() {
  std::lock_guard lock(mutex_);
  mic_initialized_ = true;
  return 0;
}

bool VirtualAudioDevice::MicrophoneIsInitialized() const {
  std::lock_guard lock(mutex_);
  return mic_initialized_;
}

int32_t VirtualAudioDevice::PlayoutDelay(uint16_t& delayMS) const {
  delayMS = kDelayMs;
  return 0;
}

int32_t VirtualAudioDevice::RecordingDelay(uint16_t& delayMS) const {
  delayMS = kDelayMs;
  return 0;
}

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

// Attach the buffer before starting a direction, because the callbacks use it directly. Null
// detaches it and skips the format setup.
void VirtualAudioDevice::AttachAudioBuffer(AudioDeviceBuffer* audioBuffer) {
  std::lock_guard lock(mutex_);
  buffer_ = audioBuffer;
  if (!buffer_) return;
  buffer_->SetRecordingSampleRate(static_cast<uint32_t>(sample_rate_));
  buffer_->SetPlayoutSampleRate(static_cast<uint32_t>(sample_rate_));
  // Mono, matching chunk_ and the render fill, which hold one sample per frame.
  buffer_->SetRecordingChannels(1);
  buffer_->SetPlayoutChannels(1);
}

}  // namespace webrtc
