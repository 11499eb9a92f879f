// VoEDtmf: telephone events out and in, local tones.
#include "deps/voiceengine/include/voe_dtmf.h"
#include "deps/voiceengine/src/voice_engine_impl.h"

namespace webrtc {
namespace voe {
namespace {

// Routes outgoing events and event observers to a single channel, and local tones to the shared
// audio paths, so PlayDtmfTone needs no channel number. The payload type for events is a setting
// of the channel's send stream.
class VoEDtmfImpl : public VoEDtmf, public InterfaceRef {
 public:
  explicit VoEDtmfImpl(EngineCore& core) : core_(core) {}
  int Release() override { return ReleaseRef(); }

  int SendTelephoneEvent(int channel, int eventCode, bool outOfBand, int lengthMs, int attenuationDb) override {
    return core_.WithChannel(
        channel, [&](Channel& c) { return c.SendTelephoneEvent(eventCode, outOfBand, lengthMs, attenuationDb); });
  }
  int SetSendTelephoneEventPayloadType(int channel, unsigned char type) override {
    return core_.WithChannel(channel, [&](Channel& c) { return c.send_stream().SetEventPayloadType(type); });
  }
  int PlayDtmfTone(int eventCode, int lengthMs, int attenuationDb) override {
    return core_.Result(core_.paths().PlayTone(eventCode, lengthMs, attenuationDb));
  }
  int RegisterTelephoneEventDetection(int channel, TelephoneEventDetectionMethods method,
                                      VoETelephoneEventObserver& observer) override {
    // Only a request for in-band detection alone is refused. The method is not passed on, so the
    // remaining values all lead to the same registration. The channel receives the observer's
    // address, so the host must keep the object alive until it deregisters.
    if (method == kInBand) return core_.Fail(VE_FUNC_NOT_SUPPORTED);
    return core_.WithChannel(channel, [&](Channel& c) { c.SetEventObserver(&observer); return 0; });
  }
  int DeRegisterTelephoneEventDetection(int channel) override {
    return core_.WithChannel(channel, [](Channel& c) { c.SetEventObserver(nullptr); return 0; });
  }

 private:
  EngineCore& core_;
};

}  // namespace
}  // namespace voe

VoEDtmf* VoEDtmf::GetInterface(VoiceEngine* voiceEngine) {
  return voe::AcquireInterface<voe::VoEDtmfImpl>(voiceEngine, voe::kDtmfSlot);
}

}  // namespace webrtc
