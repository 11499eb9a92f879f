#pragma once
// The format audio has between the device and the codecs: mono 10 ms frames at the mix rate.
// The mix rate follows the sound device (8 kHz, else 16 kHz), so that a device opened at the
// codec's rate needs no resampling at all. Recordings are always at 16 kHz.
#include <cstddef>

namespace webrtc::voe {

constexpr int kInternalRate = 16000;
constexpr size_t kMaxFrameSamples = kInternalRate / 100;

constexpr int MixRate(int device_rate) { return device_rate == 8000 ? 8000 : kInternalRate; }
constexpr size_t FrameSamples(int rate) { return static_cast<size_t>(rate / 100); }

}  // namespace webrtc::voe
