// Feeds arbitrary packets to a receiving, playing channel: the first byte picks RTP or RTCP,
// and every few inputs the virtual device plays 10 ms so the payloads are decoded too.
#include <cstddef>
#include <cstdint>

#include "tests/deps/voiceengine/g729_test_glue.h"
#include "tests/deps/voiceengine/voice_endpoint.h"

namespace {

class NullTransport : public webrtc::Transport {
 public:
  int SendPacket(int, const void*, int len) override { return len; }
  int SendRTCPPacket(int, const void*, int len) override { return len; }
};

voice_test::VoiceEndpoint& Endpoint() {
  static NullTransport transport;
  static voice_test::VoiceEndpoint* endpoint = [] {
    voice_test::RegisterTestG729();
    auto* e = new voice_test::VoiceEndpoint(webrtc::VirtualAudioDeviceConfig{});
    e->network->RegisterExternalTransport(e->channel, transport);
    e->rtp->SetRTCPStatus(e->channel, true);
    e->base->StartReceive(e->channel);
    e->base->StartPlayout(e->channel);
    return e;
  }();
  return *endpoint;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static unsigned inputs = 0;
  if (size < 1) return 0;
  auto& e = Endpoint();
  const auto length = static_cast<unsigned int>(size - 1);
  if (data[0] & 1) {
    e.network->ReceivedRTCPPacket(e.channel, data + 1, length);
  } else {
    e.network->ReceivedRTPPacket(e.channel, data + 1, length);
  }
  if (++inputs % 4 == 0) e.device->Step();
  return 0;
}
