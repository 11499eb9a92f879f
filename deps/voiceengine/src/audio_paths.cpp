/*
 * Cuts captured audio into fixed frames for the processor, recorder, level meter and channels, and
 * builds playout frames by mixing the channels. Each direction has a fifo that bridges the
 * device's block size and the frame size. The directions meet in the audio processor, which sees
 * every mixed playout frame as the echo reference for capture. Both walk a snapshot of the channel
 * list, so no lock on the list is held here while channels work.
 */
#include "deps/voiceengine/src/audio_paths.h"

#include <algorithm>

#include "deps/voiceengine/include/voe_errors.h"
#include "deps/voiceengine/src/channel.h"

namespace webrtc::voe {

AudioPaths::AudioPaths(std::function<std::shared_ptr<const ChannelList>()> snapshot) : snapshot_(std::move(snapshot)) {}

int32_t AudioPaths::RecordedDataIsAvailable(const int16_t* samples, uint32_t nSamples, uint8_t nChannels,
                                            uint32_t samplesPerSec, uint32_t totalDelayMS, int32_t) {
  if (!samples || nChannels == 0 || samplesPerSec == 0) return -1;
  const int device_rate = static_cast<int>(samplesPerSec);
  const int rate = MixRate(device_rate);
  // Samples left over at the old rate would be heard at the wrong speed among those at the new
  // one, so they are dropped.
  if (rate != capture_rate_) {
    capture_fifo_.clear();
    capture_rate_ = rate;
  }
  const int16_t* mono = samples;
  if (nChannels > 1) {
    mono_.resize(nSamples);
    for (uint32_t i = 0; i < nSamples; ++i) {
      int32_t sum = 0;
      for (uint8_t c = 0; c < nChannels; ++c) sum += samples[i * nChannels + c];
      mono_[i] = static_cast<int16_t>(sum / nChannels);
    }
    mono = mono_.data();
  }
  // Whole frames at the mix rate go straight through; only a remainder waits in the fifo.
  const int16_t* in = mono;
  size_t count = nSamples;
  // New samples must queue behind a waiting remainder even when the rates match. With frames of
  // 160 samples and blocks of 200, the first block leaves 40 waiting and the second makes 240, of
  // which 80 wait.
  if (device_rate != rate || !capture_fifo_.empty()) {
    capture_resampler_.Process(device_rate, rate, mono, nSamples, capture_fifo_);
    in = capture_fifo_.data();
    count = capture_fifo_.size();
  }
  const size_t frame_samples = FrameSamples(rate);
  size_t used = 0;
  for (; used + frame_samples <= count; used += frame_samples) {
    int16_t frame[kMaxFrameSamples];
    // Processing and muting write in place, and the device's samples are const, so each frame is
    // worked on in a copy.
    std::copy(in + used, in + used + frame_samples, frame);
    ProcessCaptureFrame(frame, frame_samples, rate, static_cast<int>(totalDelayMS));
  }
  if (in == capture_fifo_.data()) {
    capture_fifo_.erase(capture_fifo_.begin(), capture_fifo_.begin() + static_cast<long>(used));
  } else {
    capture_fifo_.assign(in + used, in + count);
  }
  return 0;
}

// The order matters: the recorder runs before the mute and still gets the microphone's sound,
// while the meter and the channels after it get silence. Channels are also told that the silence
// is a mute.
void AudioPaths::ProcessCaptureFrame(int16_t* frame, size_t samples, int rate, int delay_ms) {
  processor_.ProcessCapture(frame, samples, rate, delay_ms);
  mic_recorder_.Write(frame, samples, rate);
  const bool muted = mic_mute_;
  if (muted) std::fill(frame, frame + samples, 0);
  input_level_.Update(frame, samples);
  const auto channels = snapshot_();
  for (const auto& channel : *channels) channel->OnCapturedFrame(frame, samples, rate, muted);
}

int32_t AudioPaths::NeedMorePlayData(uint32_t nSamples, uint8_t nChannels, uint32_t samplesPerSec,
                                     int16_t* audioSamples, uint32_t& nSamplesOut) {
  nSamplesOut = 0;
  if (!audioSamples || nChannels == 0 || samplesPerSec == 0) return -1;
  const int device_rate = static_cast<int>(samplesPerSec);
  const int rate = MixRate(device_rate);
  if (rate != playout_rate_) {
    playout_fifo_.clear();
    playout_rate_ = rate;
  }
  const size_t frame_samples = FrameSamples(rate);
  // When the device wants exactly one mono frame at the mix rate and nothing is queued, mixing
  // goes straight into its buffer. Queued samples rule this out, as they must be played first.
  if (device_rate == rate && nChannels == 1 && nSamples == frame_samples && playout_fifo_.empty()) {
    MixPlayoutFrame(audioSamples, frame_samples, rate);
    nSamplesOut = nSamples;
    return 0;
  }
  while (playout_fifo_.size() < nSamples) {
    int16_t frame[kMaxFrameSamples];
    MixPlayoutFrame(frame, frame_samples, rate);
    const size_t before = playout_fifo_.size();
    playout_resampler_.Process(rate, device_rate, frame, frame_samples, playout_fifo_);
    // If the resampler adds nothing, 10 ms of silence is queued instead (441 samples at 44100 Hz),
    // as otherwise the loop would not end.
    if (playout_fifo_.size() == before) playout_fifo_.resize(before + samplesPerSec / 100, 0);
  }
  if (nChannels == 1) {
    std::copy(playout_fifo_.begin(), playout_fifo_.begin() + nSamples, audioSamples);
  } else {
    for (uint32_t i = 0; i < nSamples; ++i)
      for (uint8_t c = 0; c < nChannels; ++c) audioSamples[i * nChannels + c] = playout_fifo_[i];
  }
  // What was mixed beyond this request stays for the next: a request for 256 samples met by two
  // frames of 160 leaves 64.
  playout_fifo_.erase(playout_fifo_.begin(), playout_fifo_.begin() + nSamples);
  nSamplesOut = nSamples;
  return 0;
}

void AudioPaths::MixPlayoutFrame(int16_t* frame, size_t samples, int rate) {
  // The first playing channel writes the frame itself; only further ones are summed.
  size_t playing = 0;
  int32_t mix[kMaxFrameSamples];
  int16_t part[kMaxFrameSamples];
  const auto channels = snapshot_();
  for (const auto& channel : *channels) {
    if (!channel->GetPlayoutFrame(playing == 0 ? frame : part, samples, rate)) continue;
    if (++playing == 1) continue;
    // The second playing channel is the first to need a sum, so the mix starts from the frame
    // already written by the first.
    if (playing == 2) std::copy(frame, frame + samples, mix);
    for (size_t i = 0; i < samples; ++i) mix[i] += part[i];
  }
  if (playing == 0) std::fill(frame, frame + samples, 0);
  // Clamping waits until all channels are in: 30000 + 10000 - 15000 gives 25000, where clamping
  // along the way would give 17767.
  if (playing > 1)
    for (size_t i = 0; i < samples; ++i) frame[i] = static_cast<int16_t>(std::clamp(mix[i], -32768, 32767));
  if (tone_playing_) {
    std::lock_guard lock(tone_mutex_);
    tone_.AddTo(frame, samples, rate);
    // Updated under the lock, so a tone that PlayTone starts at this moment cannot have its flag
    // cleared by the end of the one before.
    tone_playing_ = tone_.active();
  }
  // Runs last so that the echo reference includes the tone, as the loudspeaker will play it too.
  processor_.AnalyzeRender(frame, samples, rate);
}

int AudioPaths::PlayTone(int event, int length_ms, int attenuation_db) {
  if (length_ms < 100 || length_ms > 60000 || attenuation_db < 0 || attenuation_db > 36) return VE_INVALID_ARGUMENT;
  std::lock_guard lock(tone_mutex_);
  if (!tone_.Start(event, length_ms, attenuation_db, kInternalRate)) return VE_DTMF_OUTOF_RANGE;
  tone_playing_ = true;
  return 0;
}

}  // namespace webrtc::voe
