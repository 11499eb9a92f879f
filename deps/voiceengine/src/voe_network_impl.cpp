// VoENetwork: the host's transport in place of the channel's sockets.
#include "deps/voiceengine/include/voe_network.h"
#include "deps/voiceengine/src/voice_engine_impl.h"

namespace webrtc {
namespace voe {
namespace {

// Attaches a host transport to a channel and feeds packets that the host has received into that
// channel. Sending and receiving are thus separate: the Transport object is registered once, while
// incoming RTP and RTCP are pushed in packet by packet, each through its own call.
class VoENetworkImpl : public VoENetwork, public InterfaceRef {
 public:
  explicit VoENetworkImpl(EngineCore& core) : core_(core) {}
  int Release() override { return ReleaseRef(); }

  int RegisterExternalTransport(int channel, Transport& transport) override {
    // The channel gets the address of the host's object, which must therefore outlive the
    // registration. The channel's own result is returned, so registration can fail.
    return core_.WithChannel(channel, [&](Channel& c) { return c.RegisterExternalTransport(&transport); });
  }
  int DeRegisterExternalTransport(int channel) override {
    return core_.WithChannel(channel, [](Channel& c) { return c.DeRegisterExternalTransport(); });
  }
  int ReceivedRTPPacket(int channel, const void* data, unsigned int length) override {
    return core_.WithChannel(channel, [&](Channel& c) { return c.ReceivedRtp(data, length, true); });
  }
  int ReceivedRTCPPacket(int channel, const void* data, unsigned int length) override {
    return core_.WithChannel(channel, [&](Channel& c) { return c.ReceivedRtcp(data, length, true); });
  }

 private:
  EngineCore& core_;
};

}  // namespace
}  // namespace voe

VoENetwork* VoENetwork::GetInterface(VoiceEngine* voiceEngine) {
  return voe::AcquireInterface<voe::VoENetworkImpl>(voiceEngine, voe::kNetworkSlot);
}

}  // namespace webrtc
