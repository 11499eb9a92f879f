#pragma once
// Between a sound device and the engine: the device hands over captured 10 ms chunks and asks
// for playout chunks; the buffer passes both to the engine's AudioTransport. The capture and
// playout sides may run on two different device threads.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace webrtc {

class AudioTransport {
 public:
  virtual int32_t RecordedDataIsAvailable(const int16_t* samples, uint32_t nSamples, uint8_t nChannels,
                                          uint32_t samplesPerSec, uint32_t totalDelayMS, int32_t clockDrift) = 0;
  virtual int32_t NeedMorePlayData(uint32_t nSamples, uint8_t nChannels, uint32_t samplesPerSec,
                                   int16_t* audioSamples, uint32_t& nSamplesOut) = 0;

 protected:
  virtual ~AudioTransport() = default;
};

class AudioDeviceBuffer {
 public:
  AudioDeviceBuffer();

  int32_t RegisterAudioCallback(AudioTransport* audioCallback);

  int32_t SetRecordingSampleRate(uint32_t fsHz);
  int32_t SetPlayoutSampleRate(uint32_t fsHz);
  int32_t RecordingSampleRate() const;
  int32_t PlayoutSampleRate() const;
  int32_t SetRecordingChannels(uint8_t channels);
  int32_t SetPlayoutChannels(uint8_t channels);
  uint8_t RecordingChannels() const;
  uint8_t PlayoutChannels() const;

  // Capture side: one chunk (interleaved when stereo), its delays, then delivery.
  int32_t SetRecordedBuffer(const void* audioBuffer, uint32_t nSamples);
  int32_t SetVQEData(int playDelayMS, int recDelayMS, int clockDrift);
  int32_t DeliverRecordedData();

  // Playout side: asks the engine for nSamples per channel; GetPlayoutData copies them out and
  // returns how many there are.
  int32_t RequestPlayoutData(uint32_t nSamples);
  int32_t GetPlayoutData(void* audioBuffer);

 private:
  // Each held while the engine runs that side's callback, so that unregistering (which takes both)
  // waits for one in progress, while capture and playout never wait for each other.
  std::mutex capture_mutex_;
  std::mutex playout_mutex_;
  AudioTransport* callback_ = nullptr;
  std::atomic<uint32_t> rec_rate_{16000};
  std::atomic<uint32_t> play_rate_{16000};
  std::atomic<uint8_t> rec_channels_{1};
  std::atomic<uint8_t> play_channels_{1};

  std::vector<int16_t> rec_samples_;  // capture thread only
  uint32_t rec_frames_ = 0;
  int play_delay_ms_ = 0;
  int rec_delay_ms_ = 0;
  int clock_drift_ = 0;

  std::vector<int16_t> play_samples_;  // playout thread only
  uint32_t play_count_ = 0;
};

}  // namespace webrtc
