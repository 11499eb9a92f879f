#pragma once
// The engine's side of the audio device: captured audio is brought to the mix rate, processed
// (echo, gain, noise), metered, recorded and handed to every channel; playout mixes the playing
// channels and the local DTMF tone and is brought to the device's rate. The mix rate follows the
// device (internal_format.h), so a device at 8 or 16 kHz is not resampled here.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "deps/voiceengine/include/audio_device_buffer.h"
#include "deps/voiceengine/src/audio_processor.h"
#include "deps/voiceengine/src/dtmf_tone.h"
#include "deps/voiceengine/src/internal_format.h"
#include "deps/voiceengine/src/level_meter.h"
#include "deps/voiceengine/src/pcm_file.h"
#include "platform/audio/resampler.h"

namespace webrtc::voe {

class Channel;
using ChannelList = std::vector<std::shared_ptr<Channel>>;

class AudioPaths : public AudioTransport {
 public:
  // snapshot: the engine's current channels, taken afresh for every 10 ms.
  explicit AudioPaths(std::function<std::shared_ptr<const ChannelList>()> snapshot);

  int32_t RecordedDataIsAvailable(const int16_t* samples, uint32_t nSamples, uint8_t nChannels,
                                  uint32_t samplesPerSec, uint32_t totalDelayMS, int32_t clockDrift) override;
  int32_t NeedMorePlayData(uint32_t nSamples, uint8_t nChannels, uint32_t samplesPerSec, int16_t* audioSamples,
                           uint32_t& nSamplesOut) override;

  AudioProcessor& processor() { return processor_; }
  PcmFileRecorder& mic_recorder() { return mic_recorder_; }
  void SetMicMute(bool on) { mic_mute_ = on; }
  bool mic_mute() const { return mic_mute_; }
  unsigned int input_level() const { return input_level_.level(); }
  // 0 or a VE_ code.
  int PlayTone(int event, int length_ms, int attenuation_db);

 private:
  void ProcessCaptureFrame(int16_t* frame, size_t samples, int rate, int delay_ms);
  void MixPlayoutFrame(int16_t* frame, size_t samples, int rate);

  std::function<std::shared_ptr<const ChannelList>()> snapshot_;
  AudioProcessor processor_;
  PcmFileRecorder mic_recorder_;
  LevelMeter input_level_;
  std::atomic<bool> mic_mute_{false};

  // Capture thread only.
  platform::audio::Resampler capture_resampler_;
  std::vector<int16_t> capture_fifo_;  // at capture_rate_
  int capture_rate_ = kInternalRate;
  std::vector<int16_t> mono_;

  // Playout thread only, but the tone.
  platform::audio::Resampler playout_resampler_;
  std::vector<int16_t> playout_fifo_;  // at the device's rate
  int playout_rate_ = kInternalRate;   // the mix rate it was made from
  std::mutex tone_mutex_;  // guards tone_: the API starts it, the playout thread plays it
  DtmfTone tone_;
  std::atomic<bool> tone_playing_{false};  // written under tone_mutex_; read without it to skip it
};

}  // namespace webrtc::voe
