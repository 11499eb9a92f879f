#pragma once
// The one format audio has between the device and the codecs: 16 kHz mono, in 10 ms frames.
#include <cstddef>

namespace webrtc::voe {

constexpr int kInternalRate = 16000;
constexpr size_t kFrameSamples = 160;

}  // namespace webrtc::voe
