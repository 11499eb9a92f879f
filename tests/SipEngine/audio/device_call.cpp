/*
 * Builds a real-time call between two voice engines in one process and measures the recording it
 * leaves. The constructor creates both ends, picks the codec and crosses their UDP ports; its
 * outcome is kept in ok_, which a test has to check before Run. Run blocks for the length of the
 * call, and the destructor takes the ends down. MeasureWithSox stands apart from the call and
 * works on a finished WAV file.
 */
#include "tests/SipEngine/audio/device_call.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "SipEngine/audio/audio_device_iphone.h"
#include "deps/voiceengine/include/audio_device_module.h"
#include "testing/support/peer_process.h"
#include "testing/support/ports.h"

namespace audio_test {
namespace {

// Tries the engine's codecs in order and sets the first one whose name matches exactly. An unknown
// name gives false, as does a refusal by the engine.
bool SelectCodec(webrtc::VoECodec* codec, int channel, const std::string& name) {
  for (int i = 0; i < codec->NumOfCodecs(); ++i) {
    webrtc::CodecInst inst{};
    codec->GetCodec(i, inst);
    if (name == inst.plname) return codec->SetSendCodec(channel, inst) == 0;
  }
  return false;
}

}  // namespace

DeviceCall::DeviceCall(const std::string& codec, const std::string& b_capture_wav, const std::string& b_render_wav)
    : engine_a_(webrtc::VoiceEngine::Create()),
      base_a_(webrtc::VoEBase::GetInterface(engine_a_)),
      codec_a_(webrtc::VoECodec::GetInterface(engine_a_)) {
  // The device factory is shared by all engines, so it is set only while A initialises and is
  // cleared before B is built. Otherwise B would not get its virtual device. The clearing also
  // happens when A fails.
  webrtc::UseAudioDeviceIPhone();
  const bool a_ready = base_a_->Init() == 0 && (channel_a_ = base_a_->CreateChannel()) >= 0;
  webrtc::SetAudioDeviceFactory(nullptr);
  webrtc::VirtualAudioDeviceConfig b_config;
  b_config.capture_wav = b_capture_wav;
  b_config.loop_capture = true;
  b_config.render_wav = b_render_wav;
  b_config.real_time = true;
  b_ = std::make_unique<voice_test::VoiceEndpoint>(b_config);
  if (!a_ready || b_->channel < 0) return;
  // With a base of 40000, A receives RTP on 40000 and RTCP on 40001, and B uses 40002 and 40003.
  const int port_a = testing_support::free_udp_port(4);  // RTP and RTCP of both ends
  const int port_b = port_a + 2;
  ok_ = SelectCodec(codec_a_, channel_a_, codec) && b_->UseCodec(codec) &&
        base_a_->SetSendDestination(channel_a_, port_b, "127.0.0.1") == 0 &&
        base_a_->SetLocalReceiver(channel_a_, port_a, webrtc::kVoEDefault, "127.0.0.1") == 0 &&
        b_->base->SetSendDestination(b_->channel, port_a, "127.0.0.1") == 0 &&
        b_->base->SetLocalReceiver(b_->channel, port_b, webrtc::kVoEDefault, "127.0.0.1") == 0;
}

// The interfaces are released before the engine they came from is deleted.
DeviceCall::~DeviceCall() {
  b_.reset();
  base_a_->Terminate();
  codec_a_->Release();
  base_a_->Release();
  webrtc::VoiceEngine::Delete(engine_a_);
}

void DeviceCall::Run(double seconds) {
  base_a_->StartReceive(channel_a_);
  base_a_->StartPlayout(channel_a_);
  base_a_->StartSend(channel_a_);
  b_->StartAll();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  base_a_->StopSend(channel_a_);
  base_a_->StopPlayout(channel_a_);
  base_a_->StopReceive(channel_a_);
  b_->StopAll();
}

// A failed or timed-out sox run returns the zero-filled result, so callers see 0 rather than an
// error.
SoxStat MeasureWithSox(const std::string& wav, double skip_seconds, const std::string& log_path) {
  SoxStat stat;
  if (testing_support::run_to_completion({"sox", wav, "-n", "trim", std::to_string(skip_seconds), "stat"}, log_path,
                                         20000) != 0)
    return stat;
  std::ifstream log(log_path);
  std::string line;
  while (std::getline(log, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::istringstream value(line.substr(colon + 1));
    // rfind with position 0 is a starts-with test. The runs of spaces are sox's own column padding
    // and must match exactly.
    if (line.rfind("Rough   frequency", 0) == 0) value >> stat.rough_frequency;
    if (line.rfind("RMS     amplitude", 0) == 0) value >> stat.rms_amplitude;
  }
  return stat;
}

}  // namespace audio_test
