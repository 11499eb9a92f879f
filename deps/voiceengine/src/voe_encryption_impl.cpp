// VoEEncryption: the host's hook over whole packets.
#include "deps/voiceengine/include/voe_encryption.h"
#include "deps/voiceengine/src/voice_engine_impl.h"

namespace webrtc {
namespace voe {
namespace {

// Hands the channel a pointer to the host's Encryption object, with null as the value that takes
// it away again. No ownership passes, so the object must stay alive from registration until
// DeRegisterExternalEncryption has returned. The hook is set per channel; other channels are not
// touched.
class VoEEncryptionImpl : public VoEEncryption, public InterfaceRef {
 public:
  explicit VoEEncryptionImpl(EngineCore& core) : core_(core) {}
  int Release() override { return ReleaseRef(); }

  int RegisterExternalEncryption(int channel, Encryption& encryption) override {
    return core_.WithChannel(channel, [&](Channel& c) { c.SetEncryption(&encryption); return 0; });
  }
  int DeRegisterExternalEncryption(int channel) override {
    return core_.WithChannel(channel, [](Channel& c) { c.SetEncryption(nullptr); return 0; });
  }

 private:
  EngineCore& core_;
};

}  // namespace
}  // namespace voe

VoEEncryption* VoEEncryption::GetInterface(VoiceEngine* voiceEngine) {
  return voe::AcquireInterface<voe::VoEEncryptionImpl>(voiceEngine, voe::kEncryptionSlot);
}

}  // namespace webrtc
