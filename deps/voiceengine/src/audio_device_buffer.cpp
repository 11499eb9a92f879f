/*
 * Passes 16-bit samples between an audio device and the registered AudioTransport. For capture,
 * the device stores a block with SetRecordedBuffer, and its delays with SetVQEData, before
 * DeliverRecordedData hands them on. For playout, RequestPlayoutData fetches a block and
 * GetPlayoutData then copies it out. Each direction has its own mutex, so a slow capture callback
 * does not hold up playout.
 */
#include "deps/voiceengine/include/audio_device_buffer.h"

#include <algorithm>
#include <cstring>

namespace webrtc {

AudioDeviceBuffer::AudioDeviceBuffer() = default;

int32_t AudioDeviceBuffer::RegisterAudioCallback(AudioTransport* audioCallback) {
  // Both callback calls run under one of these mutexes, so once this returns neither direction is
  // still using the previous callback.
  std::scoped_lock lock(capture_mutex_, playout_mutex_);
  callback_ = audioCallback;
  return 0;
}

int32_t AudioDeviceBuffer::SetRecordingSampleRate(uint32_t fsHz) {
  if (fsHz == 0) return -1;
  rec_rate_ = fsHz;
  return 0;
}

int32_t AudioDeviceBuffer::SetPlayoutSampleRate(uint32_t fsHz) {
  if (fsHz == 0) return -1;
  play_rate_ = fsHz;
  return 0;
}

int32_t AudioDeviceBuffer::RecordingSampleRate() const { return static_cast<int32_t>(rec_rate_.load()); }
int32_t AudioDeviceBuffer::PlayoutSampleRate() const { return static_cast<int32_t>(play_rate_.load()); }

int32_t AudioDeviceBuffer::SetRecordingChannels(uint8_t channels) {
  if (channels < 1 || channels > 2) return -1;
  rec_channels_ = channels;
  return 0;
}

int32_t AudioDeviceBuffer::SetPlayoutChannels(uint8_t channels) {
  if (channels < 1 || channels > 2) return -1;
  play_channels_ = channels;
  return 0;
}

uint8_t AudioDeviceBuffer::RecordingChannels() const { return rec_channels_; }
uint8_t AudioDeviceBuffer::PlayoutChannels() const { return play_channels_; }

int32_t AudioDeviceBuffer::SetRecordedBuffer(const void* audioBuffer, uint32_t nSamples) {
  if (!audioBuffer) return -1;
  // nSamples counts samples per channel: 160 in stereo means 320 values, or 640 bytes read from
  // audioBuffer.
  const size_t count = static_cast<size_t>(nSamples) * rec_channels_;
  rec_samples_.resize(count);
  memcpy(rec_samples_.data(), audioBuffer, count * sizeof(int16_t));
  rec_frames_ = nSamples;
  return 0;
}

int32_t AudioDeviceBuffer::SetVQEData(int playDelayMS, int recDelayMS, int clockDrift) {
  play_delay_ms_ = playDelayMS;
  rec_delay_ms_ = recDelayMS;
  clock_drift_ = clockDrift;
  return 0;
}

int32_t AudioDeviceBuffer::DeliverRecordedData() {
  std::lock_guard lock(capture_mutex_);
  if (!callback_ || rec_frames_ == 0) return -1;
  return callback_->RecordedDataIsAvailable(rec_samples_.data(), rec_frames_, rec_channels_, rec_rate_,
                                            static_cast<uint32_t>(std::max(0, play_delay_ms_ + rec_delay_ms_)),
                                            clock_drift_);
}

int32_t AudioDeviceBuffer::RequestPlayoutData(uint32_t nSamples) {
  const uint8_t channels = play_channels_;
  // Zeroed first, so samples the callback leaves unwritten are silence instead of the previous
  // block.
  play_samples_.assign(static_cast<size_t>(nSamples) * channels, 0);
  play_count_ = 0;
  std::lock_guard lock(playout_mutex_);
  if (!callback_) return 0;
  uint32_t delivered = 0;
  if (callback_->NeedMorePlayData(nSamples, channels, play_rate_, play_samples_.data(), delivered) != 0) return 0;
  // Caps the callback's figure at what was asked for, because GetPlayoutData uses this count as
  // its copy length. With no callback or a failed one it stays 0 and nothing is copied.
  play_count_ = std::min(delivered, nSamples);
  return static_cast<int32_t>(play_count_);
}

int32_t AudioDeviceBuffer::GetPlayoutData(void* audioBuffer) {
  if (!audioBuffer) return -1;
  memcpy(audioBuffer, play_samples_.data(), static_cast<size_t>(play_count_) * play_channels_ * sizeof(int16_t));
  return static_cast<int32_t>(play_count_);
}

}  // namespace webrtc
