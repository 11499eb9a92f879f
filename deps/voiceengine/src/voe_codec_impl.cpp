// VoECodec: the codec list and the send codec.
#include <cstring>

#include "deps/voiceengine/include/voe_codec.h"
#include "deps/voiceengine/src/voice_engine_impl.h"

namespace webrtc {
namespace voe {
namespace {

// Serves the codec list, which is common to the engine and needs no channel, and sets codecs per
// channel. The send codec lives in the channel's send stream, whereas a receive payload type is
// given to the channel itself.
class VoECodecImpl : public VoECodec, public InterfaceRef {
 public:
  explicit VoECodecImpl(EngineCore& core) : core_(core) {}
  int Release() override { return ReleaseRef(); }

  int NumOfCodecs() override { return static_cast<int>(CodecList().size()); }
  int GetCodec(int index, CodecInst& codec) override {
    // Valid indexes run from 0 to NumOfCodecs() - 1: with five entries, 4 is accepted and 5 fails.
    // The check on negatives must come before the cast to size_t, which would turn -1 into a huge
    // index.
    if (index < 0 || index >= NumOfCodecs()) return core_.Fail(VE_INVALID_ARGUMENT);
    codec = CodecList()[static_cast<size_t>(index)].inst;
    return 0;
  }
  int SetSendCodec(int channel, const CodecInst& codec) override {
    return core_.WithChannel(channel, [&](Channel& c) { return c.send_stream().SetCodec(codec); });
  }
  int GetSendCodec(int channel, CodecInst& codec) override {
    return core_.WithChannel(channel, [&](Channel& c) {
      codec = c.send_stream().codec();
      return 0;
    });
  }
  int SetRecPayloadType(int channel, const CodecInst& codec) override {
    return core_.WithChannel(channel, [&](Channel& c) { return c.SetRecPayloadType(codec); });
  }

 private:
  EngineCore& core_;
};

}  // namespace
}  // namespace voe

VoECodec* VoECodec::GetInterface(VoiceEngine* voiceEngine) {
  return voe::AcquireInterface<voe::VoECodecImpl>(voiceEngine, voe::kCodecSlot);
}

}  // namespace webrtc
