#include "deps/voiceengine/src/audio_paths.h"

#include <algorithm>

#include "deps/voiceengine/include/voe_errors.h"
#include "deps/voiceengine/src/channel.h"

namespace webrtc::voe {

AudioPaths::AudioPaths(std::function<ChannelList()> snapshot) : snapshot_(std::move(snapshot)) {}

int32_t AudioPaths::RecordedDataIsAvailable(const int16_t* samples, uint32_t nSamples, uint8_t nChannels,
                                            uint32_t samplesPerSec, uint32_t totalDelayMS, int32_t) {
  if (!samples || nChannels == 0 || samplesPerSec == 0) return -1;
  mono_.resize(nSamples);
  for (uint32_t i = 0; i < nSamples; ++i) {
    int32_t sum = 0;
    for (uint8_t c = 0; c < nChannels; ++c) sum += samples[i * nChannels + c];
    mono_[i] = static_cast<int16_t>(sum / nChannels);
  }
  capture_resampler_.Process(static_cast<int>(samplesPerSec), kInternalRate, mono_.data(), nSamples, capture_fifo_);
  while (capture_fifo_.size() >= kFrameSamples) {
    int16_t frame[kFrameSamples];
    std::copy(capture_fifo_.begin(), capture_fifo_.begin() + kFrameSamples, frame);
    capture_fifo_.erase(capture_fifo_.begin(), capture_fifo_.begin() + kFrameSamples);
    ProcessCaptureFrame(frame, static_cast<int>(totalDelayMS));
  }
  return 0;
}

void AudioPaths::ProcessCaptureFrame(int16_t* frame, int delay_ms) {
  processor_.ProcessCapture(frame, delay_ms);
  mic_recorder_.Write(frame, kFrameSamples);
  const bool muted = mic_mute_;
  if (muted) std::fill(frame, frame + kFrameSamples, 0);
  input_level_.Update(frame, kFrameSamples);
  for (const auto& channel : snapshot_()) channel->OnCapturedFrame(frame, muted);
}

int32_t AudioPaths::NeedMorePlayData(uint32_t nSamples, uint8_t nChannels, uint32_t samplesPerSec,
                                     int16_t* audioSamples, uint32_t& nSamplesOut) {
  nSamplesOut = 0;
  if (!audioSamples || nChannels == 0 || samplesPerSec == 0) return -1;
  while (playout_fifo_.size() < nSamples) {
    int16_t frame[kFrameSamples];
    MixPlayoutFrame(frame);
    const size_t before = playout_fifo_.size();
    playout_resampler_.Process(kInternalRate, static_cast<int>(samplesPerSec), frame, kFrameSamples, playout_fifo_);
    if (playout_fifo_.size() == before) playout_fifo_.resize(before + samplesPerSec / 100, 0);
  }
  for (uint32_t i = 0; i < nSamples; ++i)
    for (uint8_t c = 0; c < nChannels; ++c) audioSamples[i * nChannels + c] = playout_fifo_[i];
  playout_fifo_.erase(playout_fifo_.begin(), playout_fifo_.begin() + nSamples);
  nSamplesOut = nSamples;
  return 0;
}

void AudioPaths::MixPlayoutFrame(int16_t* frame) {
  int32_t mix[kFrameSamples] = {};
  int16_t part[kFrameSamples];
  for (const auto& channel : snapshot_()) {
    if (!channel->GetPlayoutFrame(part)) continue;
    for (size_t i = 0; i < kFrameSamples; ++i) mix[i] += part[i];
  }
  for (size_t i = 0; i < kFrameSamples; ++i) frame[i] = static_cast<int16_t>(std::clamp(mix[i], -32768, 32767));
  {
    std::lock_guard lock(tone_mutex_);
    tone_.AddTo(frame, kFrameSamples);
  }
  processor_.AnalyzeRender(frame);
}

int AudioPaths::PlayTone(int event, int length_ms, int attenuation_db) {
  if (length_ms < 100 || length_ms > 60000 || attenuation_db < 0 || attenuation_db > 36) return VE_INVALID_ARGUMENT;
  std::lock_guard lock(tone_mutex_);
  return tone_.Start(event, length_ms, attenuation_db, kInternalRate) ? 0 : VE_DTMF_OUTOF_RANGE;
}

}  // namespace webrtc::voe
