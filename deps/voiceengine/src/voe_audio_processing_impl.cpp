// VoEAudioProcessing: capture processing of the engine, received-signal noise suppression per channel.
#include "deps/voiceengine/include/voe_audio_processing.h"
#include "deps/voiceengine/src/voice_engine_impl.h"

namespace webrtc {
namespace voe {
namespace {

// Translates between the host's mode enums and the plain integers the processor works with. The
// capture settings (NS, AGC, EC, AECM) go to the one AudioProcessor reached through core_.paths(),
// so they apply to the engine as a whole, while the Rx calls name a channel and reach it through
// WithChannel. Capture setters pass the processor's answer through core_.Result; capture getters
// return 0 directly and have no failure path.
class VoEAudioProcessingImpl : public VoEAudioProcessing, public InterfaceRef {
 public:
  explicit VoEAudioProcessingImpl(EngineCore& core) : core_(core) {}
  int Release() override { return ReleaseRef(); }

  int SetNsStatus(bool enable, NsModes mode) override { return core_.Result(apm().SetNs(enable, mode)); }
  int GetNsStatus(bool& enabled, NsModes& mode) override {
    // The processor reports its mode through an int reference, which an enum cannot bind to, hence
    // the local and the cast back.
    int m = 0;
    apm().GetNs(enabled, m);
    mode = static_cast<NsModes>(m);
    return 0;
  }
  int SetAgcStatus(bool enable, AgcModes mode) override { return core_.Result(apm().SetAgc(enable, mode)); }
  int GetAgcStatus(bool& enabled, AgcModes& mode) override {
    int m = 0;
    apm().GetAgc(enabled, m);
    mode = static_cast<AgcModes>(m);
    return 0;
  }
  int SetEcStatus(bool enable, EcModes mode) override { return core_.Result(apm().SetEc(enable, mode)); }
  int GetEcStatus(bool& enabled, EcModes& mode) override {
    int m = 0;
    apm().GetEc(enabled, m);
    mode = static_cast<EcModes>(m);
    return 0;
  }
  int SetAecmMode(AecmModes mode, bool enableCNG) override {
    // The two bounds cover the whole enum only while its values run without gaps between these
    // enumerators; a mode added outside them is refused here until the bounds move.
    if (mode < kAecmQuietEarpieceOrHeadset || mode > kAecmLoudSpeakerphone) return core_.Fail(VE_INVALID_ARGUMENT);
    return core_.Result(apm().SetAecm(mode, enableCNG));
  }
  int GetAecmMode(AecmModes& mode, bool& enabledCNG) override {
    int m = 0;
    apm().GetAecm(m, enabledCNG);
    mode = static_cast<AecmModes>(m);
    return 0;
  }
  int SetRxNsStatus(int channel, bool enable, NsModes mode) override {
    return core_.WithChannel(channel, [&](Channel& c) { return c.SetRxNs(enable, mode); });
  }
  int GetRxNsStatus(int channel, bool& enabled, NsModes& mode) override {
    return core_.WithChannel(channel, [&](Channel& c) {
      int m = 0;
      c.GetRxNs(enabled, m);
      mode = static_cast<NsModes>(m);
      return 0;
    });
  }

 private:
  AudioProcessor& apm() { return core_.paths().processor(); }
  EngineCore& core_;
};

}  // namespace
}  // namespace voe

VoEAudioProcessing* VoEAudioProcessing::GetInterface(VoiceEngine* voiceEngine) {
  return voe::AcquireInterface<voe::VoEAudioProcessingImpl>(voiceEngine, voe::kAudioProcessingSlot);
}

}  // namespace webrtc
