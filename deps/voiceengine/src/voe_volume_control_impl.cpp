// VoEVolumeControl: mute and speech levels. Device volumes and output scaling are not supported
// in this build.
#include "deps/voiceengine/include/voe_volume_control.h"
#include "deps/voiceengine/src/voice_engine_impl.h"

namespace webrtc {
namespace voe {
namespace {

// Keeps two separate mutes, one on the shared microphone path and one in each channel, and reads
// speech levels from the same two places. Setting one mute does not alter the other here, so a
// getter reports only the mute it was asked about. The unsupported getters leave their output
// arguments unwritten.
class VoEVolumeControlImpl : public VoEVolumeControl, public InterfaceRef {
 public:
  explicit VoEVolumeControlImpl(EngineCore& core) : core_(core) {}
  int Release() override { return ReleaseRef(); }

  int SetSpeakerVolume(unsigned int) override { return NotSupported(); }
  int GetSpeakerVolume(unsigned int&) override { return NotSupported(); }
  int SetMicVolume(unsigned int) override { return NotSupported(); }
  int GetMicVolume(unsigned int&) override { return NotSupported(); }
  int SetChannelOutputVolumeScaling(int, float) override { return NotSupported(); }

  int SetInputMute(int channel, bool enable) override {
    // Channel -1 stands for the microphone itself. It must be caught before WithChannel, which
    // would otherwise look for a channel with that number.
    if (channel == -1) {
      core_.paths().SetMicMute(enable);
      return 0;
    }
    return core_.WithChannel(channel, [&](Channel& c) { c.SetInputMute(enable); return 0; });
  }
  int GetInputMute(int channel, bool& enabled) override {
    if (channel == -1) {
      enabled = core_.paths().mic_mute();
      return 0;
    }
    return core_.WithChannel(channel, [&](Channel& c) { enabled = c.input_mute(); return 0; });
  }
  int GetSpeechInputLevel(unsigned int& level) override {
    // The input level is measured on the shared path, so it takes no channel and cannot fail.
    level = core_.paths().input_level();
    return 0;
  }
  int GetSpeechOutputLevel(int channel, unsigned int& level) override {
    return core_.WithChannel(channel, [&](Channel& c) { level = c.output_level(); return 0; });
  }

 private:
  int NotSupported() { return core_.Fail(VE_FUNC_NOT_SUPPORTED); }
  EngineCore& core_;
};

}  // namespace
}  // namespace voe

VoEVolumeControl* VoEVolumeControl::GetInterface(VoiceEngine* voiceEngine) {
  return voe::AcquireInterface<voe::VoEVolumeControlImpl>(voiceEngine, voe::kVolumeControlSlot);
}

}  // namespace webrtc
