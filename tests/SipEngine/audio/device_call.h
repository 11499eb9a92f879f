#pragma once
// A call between two voice engines over UDP on 127.0.0.1: engine A makes its sound device through
// the engine's device factory (AudioDeviceIPhone on whatever hardware the test chose), engine B
// uses the engine's own virtual device. Both run in real time.
#include <memory>
#include <string>

#include "deps/voiceengine/include/voe_base.h"
#include "deps/voiceengine/include/voe_codec.h"
#include "tests/deps/voiceengine/voice_endpoint.h"

namespace audio_test {

class DeviceCall {
 public:
  // B captures b_capture_wav (may be empty) and renders into b_render_wav.
  DeviceCall(const std::string& codec, const std::string& b_capture_wav, const std::string& b_render_wav);
  ~DeviceCall();
  DeviceCall(const DeviceCall&) = delete;
  DeviceCall& operator=(const DeviceCall&) = delete;

  bool ok() const { return ok_; }
  // Runs the call for `seconds` of real time, then stops both ends.
  void Run(double seconds);

 private:
  webrtc::VoiceEngine* engine_a_;
  webrtc::VoEBase* base_a_;
  webrtc::VoECodec* codec_a_;
  int channel_a_ = -1;
  std::unique_ptr<voice_test::VoiceEndpoint> b_;
  bool ok_ = false;
};

struct SoxStat {
  double rough_frequency = 0;
  double rms_amplitude = 0;  // 0..1 of full scale
};

// sox's own measurement of a WAV file (after skipping its first `skip_seconds`).
SoxStat MeasureWithSox(const std::string& wav, double skip_seconds, const std::string& log_path);

}  // namespace audio_test
