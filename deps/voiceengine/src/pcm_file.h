#pragma once
// Raw recordings (16-bit little-endian, 16 kHz, mono, no header) and their conversion to WAV.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/resampler.h"

namespace webrtc::voe {

class PcmFileRecorder {
 public:
  ~PcmFileRecorder();
  // False when the file cannot be created. max_bytes -1: no limit.
  bool Start(const std::string& path, int max_bytes);
  void Stop();
  bool recording() const;
  // Samples at rate; the file is at 16 kHz.
  void Write(const int16_t* samples, size_t count, int rate);

 private:
  mutable std::mutex mutex_;  // guards the file: audio threads write, the API starts and stops
  FILE* file_ = nullptr;
  std::atomic<bool> open_{false};  // file_ is set: audio threads skip the lock while it is not
  int64_t room_ = -1;
  platform::audio::Resampler resampler_;
  std::vector<int16_t> converted_;
};

// Mixes the raw inputs (sum, clamped) into a 16 kHz WAV file, 10 ms at a time, as long as the
// shortest input. 0 on success, -1 with error set to VE_BAD_FILE.
int ConvertPcmFilesToWav(const std::vector<std::string>& inputs, const std::string& output, int& error);

}  // namespace webrtc::voe
