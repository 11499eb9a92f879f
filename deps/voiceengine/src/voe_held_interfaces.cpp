// Interfaces that hosts take and give back without calling anything on them.
#include "deps/voiceengine/include/voe_external_media.h"
#include "deps/voiceengine/include/voe_neteq_stats.h"
#include "deps/voiceengine/include/voe_video_sync.h"
#include "deps/voiceengine/src/voice_engine_impl.h"

namespace webrtc {
namespace voe {
namespace {

// Gives an interface nothing but reference counting, so hosts can acquire and release it. It can
// be instantiated only while Release is the interface's sole pure virtual function; adding another
// one calls for a real implementation. A reference still held here makes VoiceEngine::Delete
// refuse, just as with the working interfaces.
template <class Interface>
class HeldInterface : public Interface, public InterfaceRef {
 public:
  // The core is accepted to match the constructors of the other implementations and is not kept.
  explicit HeldInterface(EngineCore&) {}
  int Release() override { return ReleaseRef(); }
};

}  // namespace
}  // namespace voe

VoEExternalMedia* VoEExternalMedia::GetInterface(VoiceEngine* voiceEngine) {
  return voe::AcquireInterface<voe::HeldInterface<VoEExternalMedia>>(voiceEngine, voe::kExternalMediaSlot);
}

VoENetEqStats* VoENetEqStats::GetInterface(VoiceEngine* voiceEngine) {
  return voe::AcquireInterface<voe::HeldInterface<VoENetEqStats>>(voiceEngine, voe::kNetEqStatsSlot);
}

VoEVideoSync* VoEVideoSync::GetInterface(VoiceEngine* voiceEngine) {
  return voe::AcquireInterface<voe::HeldInterface<VoEVideoSync>>(voiceEngine, voe::kVideoSyncSlot);
}

}  // namespace webrtc
