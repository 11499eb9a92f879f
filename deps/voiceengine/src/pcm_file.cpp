/*
 * Records live audio into a headerless 16 kHz file and mixes such files into one WAV. The
 * recorder's Write first tests an atomic flag and then takes the mutex that Start and Stop also
 * hold, so the file cannot be closed in the middle of a write. The converter is independent of any
 * recorder: it opens all inputs, then the output, and moves one frame at a time through a 32-bit
 * mix buffer.
 */
#include "deps/voiceengine/src/pcm_file.h"

#include <sndfile.h>

#include <algorithm>
#include <memory>

#include "deps/voiceengine/include/voe_errors.h"
#include "deps/voiceengine/src/trace.h"

namespace webrtc::voe {
namespace {

constexpr int kRate = 16000;
constexpr sf_count_t kFrame = 160;

struct SndfileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using Sndfile = std::unique_ptr<SNDFILE, SndfileCloser>;

// Raw files carry no header, so libsndfile has to be told the whole format in advance. A failed
// open gives a null handle, which the converter checks.
Sndfile OpenRaw(const std::string& path) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 1;
  info.format = SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
  return Sndfile(sf_open(path.c_str(), SFM_READ, &info));
}

Sndfile CreateWav(const std::string& path) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  return Sndfile(sf_open(path.c_str(), SFM_WRITE, &info));
}

}  // namespace

PcmFileRecorder::~PcmFileRecorder() { Stop(); }

bool PcmFileRecorder::Start(const std::string& path, int max_bytes) {
  std::lock_guard lock(mutex_);
  // Starting during a recording ends that recording, even when the new file then cannot be opened.
  if (file_) fclose(file_);
  file_ = fopen(path.c_str(), "wb");
  room_ = max_bytes;
  open_ = file_ != nullptr;
  return file_ != nullptr;
}

void PcmFileRecorder::Stop() {
  std::lock_guard lock(mutex_);
  if (file_) fclose(file_);
  file_ = nullptr;
  open_ = false;
}

bool PcmFileRecorder::recording() const {
  std::lock_guard lock(mutex_);
  return file_ != nullptr;
}

void PcmFileRecorder::Write(const int16_t* samples, size_t count, int rate) {
  if (!open_) return;
  std::lock_guard lock(mutex_);
  // Stop may have closed the file between the unlocked test and taking the lock.
  if (!file_) return;
  if (rate != kRate) {
    converted_.clear();
    resampler_.Process(rate, kRate, samples, count, converted_);
    samples = converted_.data();
    count = converted_.size();
  }
  // Only whole samples are written: with room for 5 bytes, 2 samples go out and 1 byte of room
  // stays unused. The room must not drop below zero, since a negative value means no limit.
  if (room_ >= 0) {
    count = std::min<size_t>(count, static_cast<size_t>(room_ / 2));
    room_ -= static_cast<int64_t>(2 * count);
  }
  uint8_t bytes[2 * 512];
  while (count > 0) {
    const size_t part = std::min<size_t>(count, sizeof bytes / 2);
    for (size_t i = 0; i < part; ++i) {
      // Splitting by shifts gives little-endian order on any host: -2 becomes FE FF.
      bytes[2 * i] = static_cast<uint8_t>(samples[i]);
      bytes[2 * i + 1] = static_cast<uint8_t>(samples[i] >> 8);
    }
    fwrite(bytes, 1, 2 * part, file_);
    samples += part;
    count -= part;
  }
}

int ConvertPcmFilesToWav(const std::vector<std::string>& inputs, const std::string& output, int& error) {
  std::vector<Sndfile> players;
  for (const auto& path : inputs) {
    players.push_back(OpenRaw(path));
    if (!players.back()) {
      error = VE_BAD_FILE;
      TraceLine(kTraceError, -1, "ConvertPCMToWAV failed to create player object");
      return -1;
    }
  }
  Sndfile recorder = CreateWav(output);
  if (!recorder) {
    error = VE_BAD_FILE;
    TraceLine(kTraceError, -1, "ConvertPCMToWAV failed to create recorder object");
    return -1;
  }
  std::vector<int16_t> frame(kFrame);
  std::vector<int32_t> mix(kFrame);
  for (;;) {
    std::fill(mix.begin(), mix.end(), 0);
    bool whole = true;
    for (auto& player : players) {
      // A short read from any input ends the mix and drops that frame, so 500 samples yield 3
      // frames, or 480 samples.
      if (sf_read_short(player.get(), frame.data(), kFrame) != kFrame) whole = false;
      for (sf_count_t i = 0; i < kFrame; ++i) mix[static_cast<size_t>(i)] += frame[static_cast<size_t>(i)];
    }
    if (!whole) break;
    for (sf_count_t i = 0; i < kFrame; ++i)
      frame[static_cast<size_t>(i)] = static_cast<int16_t>(std::clamp(mix[static_cast<size_t>(i)], -32768, 32767));
    if (sf_write_short(recorder.get(), frame.data(), kFrame) != kFrame) {
      error = VE_BAD_FILE;
      return -1;
    }
  }
  return 0;
}

}  // namespace webrtc::voe
