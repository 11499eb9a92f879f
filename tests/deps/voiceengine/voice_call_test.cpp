// A 1 kHz tone from one engine's virtual microphone reaches the other engine's render file, for
// every codec, over an in-process transport and over real loopback sockets, with the sound
// devices at 16 kHz and at 8 kHz (where the engine mixes at 8 kHz).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/foundation/clock.h"
#include "testing/support/peer_process.h"
#include "testing/support/ports.h"
#include "tests/deps/voiceengine/audio_analysis.h"
#include "tests/deps/voiceengine/g729_test_glue.h"
#include "tests/deps/voiceengine/voice_endpoint.h"

namespace voice_test {
namespace {

constexpr int kRate = 16000;
constexpr double kToneAmplitude = 10000;  // about -10 dBFS

// One codec's expected RTP header values and the audio quality it must keep. min_share is the
// least part of the signal that must lie at 1 kHz, and level_tolerance_db is how far the level may
// drift from the source tone.
struct CodecCase {
  const char* name;
  int payload_type;
  uint32_t timestamp_step;  // per 20 ms packet
  double min_share;
  double level_tolerance_db;
};

// A 20 ms packet advances the timestamp by 160 at an 8000 Hz RTP clock, which G722 also uses
// despite its 16 kHz audio. L16 runs at 16000 Hz, hence 320. G729 has the loosest limits and L16
// the tightest.
const CodecCase kCodecs[] = {
    {"PCMU", 0, 160, 0.9, 2},  {"PCMA", 8, 160, 0.9, 2},   {"G722", 9, 160, 0.9, 2},
    {"G729", 18, 160, 0.5, 6}, {"L16", 94, 320, 0.95, 1},
};

// Becomes the suffix of the test name. GoogleTest accepts only unique names of letters, digits and
// underscores here.
std::string CaseName(const testing::TestParamInfo<CodecCase>& info) { return info.param.name; }

class VoiceCallTest : public testing::TestWithParam<CodecCase> {
 protected:
  void SetUp() override {
    RegisterTestG729();
    ASSERT_TRUE(WriteWav(dir_.file("tone.wav"), Tone(1000, kToneAmplitude, 3, kRate), kRate));
  }
  void TearDown() override { platform::clock_use_real(); }

  // With real_time set the device runs by itself while the test sleeps; without it, the audio
  // moves only when the test calls Step.
  webrtc::VirtualAudioDeviceConfig Sender(bool real_time) {
    webrtc::VirtualAudioDeviceConfig config;
    config.capture_wav = dir_.file("tone.wav");
    config.real_time = real_time;
    return config;
  }
  webrtc::VirtualAudioDeviceConfig Receiver(bool real_time) {
    webrtc::VirtualAudioDeviceConfig config;
    config.render_wav = dir_.file("render.wav");
    config.real_time = real_time;
    return config;
  }
  // Checks a stretch of the rendered file for purity and level against a freshly generated tone.
  // Times are turned into samples: skipping 300 ms and taking 1500 ms means 24000 samples from
  // sample 4800. Call it once the endpoints are gone, as the tests do by closing their inner
  // block.
  void ExpectTone(size_t skip_ms, size_t length_ms) {
    const auto rendered = ReadWav(dir_.file("render.wav"));
    ASSERT_GT(rendered.size(), (skip_ms + length_ms) * kRate / 1000);
    const auto part = Slice(rendered, skip_ms * kRate / 1000, length_ms * kRate / 1000);
    EXPECT_GT(ToneShare(part, kRate, 1000), GetParam().min_share);
    EXPECT_NEAR(RmsDbfs(part), RmsDbfs(Tone(1000, kToneAmplitude, 1, kRate)), GetParam().level_tolerance_db);
  }

  testing_support::TempDir dir_{"voiceengine-call"};
};

TEST_P(VoiceCallTest, ToneCrossesHostTransportWithRightHeaders) {
  // The endpoints are built by hand here rather than through VirtualCall, so the test switches the
  // clock itself before creating them.
  platform::clock_use_virtual();
  {
    VoiceEndpoint a(Sender(false)), b(Receiver(false));
    LoopbackTransport to_b(b), to_a(a);
    ASSERT_EQ(0, a.network->RegisterExternalTransport(a.channel, to_b));
    ASSERT_EQ(0, b.network->RegisterExternalTransport(b.channel, to_a));
    ASSERT_TRUE(a.UseCodec(GetParam().name));
    a.StartAll();
    b.StartAll();
    StepBoth(a, b, &to_b, &to_a, 200);

    const auto packets = to_b.SentRtp();
    // 200 steps are 2 s, or 100 packets of 20 ms; the bound leaves room for a slow start.
    ASSERT_GT(packets.size(), 90u);
    unsigned int ssrc = 0;
    a.rtp->GetLocalSSRC(a.channel, ssrc);
    for (size_t i = 0; i < packets.size(); ++i) {
      const auto& p = packets[i];
      ASSERT_GE(p.size(), 12u);
      // 0x80 is RTP version 2 with no padding, extension or contributing sources. In the next byte
      // the top bit is the marker, expected on the first packet only.
      EXPECT_EQ(0x80, p[0]);
      EXPECT_EQ(GetParam().payload_type | (i == 0 ? 0x80 : 0), p[1]) << i;
      EXPECT_EQ(ssrc, ntohl(*reinterpret_cast<const uint32_t*>(&p[8])));
      if (i == 0) continue;
      const auto& q = packets[i - 1];
      // The sum is cut back to 16 bits, so a sequence number going from 65535 to 0 still counts as
      // consecutive. The timestamp check gets the same effect from unsigned 32-bit subtraction.
      EXPECT_EQ(static_cast<uint16_t>(ntohs(*reinterpret_cast<const uint16_t*>(&q[2])) + 1),
                ntohs(*reinterpret_cast<const uint16_t*>(&p[2])));
      EXPECT_EQ(GetParam().timestamp_step,
                ntohl(*reinterpret_cast<const uint32_t*>(&p[4])) - ntohl(*reinterpret_cast<const uint32_t*>(&q[4])));
    }
  }
  ExpectTone(300, 1500);
}

TEST_P(VoiceCallTest, ToneCrossesLoopbackSockets) {
  // Reserves four ports in a row: an RTP port and the RTCP port above it for each end, so b starts
  // two above a.
  const int port_a = testing_support::free_udp_port(4);  // RTP and RTCP of both ends
  const int port_b = port_a + 2;
  {
    VoiceEndpoint a(Sender(true)), b(Receiver(true));
    ASSERT_EQ(0, a.base->SetSendDestination(a.channel, port_b, "127.0.0.1"));
    ASSERT_EQ(0, a.base->SetLocalReceiver(a.channel, port_a, webrtc::kVoEDefault, "127.0.0.1"));
    ASSERT_EQ(0, b.base->SetSendDestination(b.channel, port_a, "127.0.0.1"));
    ASSERT_EQ(0, b.base->SetLocalReceiver(b.channel, port_b, webrtc::kVoEDefault, "127.0.0.1"));
    int rtp_port = 0, rtcp_port = 0;
    char ip[64];
    ASSERT_EQ(0, b.base->GetLocalReceiver(b.channel, rtp_port, rtcp_port, ip));
    EXPECT_EQ(port_b, rtp_port);
    EXPECT_EQ(port_b + 1, rtcp_port);
    ASSERT_TRUE(a.UseCodec(GetParam().name));
    // The receiver starts first, so it is listening when the first packet leaves.
    b.StartAll();
    a.StartAll();
    // 1400 ms of real time is about 70 packets. Asking for more than 40, and for 1200 ms of
    // rendered audio, tolerates a slow machine.
    std::this_thread::sleep_for(std::chrono::milliseconds(1400));
    webrtc::CallStatistics stats{};
    ASSERT_EQ(0, b.rtp->GetRTCPStatistics(b.channel, stats));
    EXPECT_GT(stats.packetsReceived, 40);
  }
  ExpectTone(400, 800);
}

TEST_P(VoiceCallTest, ToneCrossesDevicesAtEightKilohertz) {
  constexpr int kDeviceRate = 8000;
  ASSERT_TRUE(WriteWav(dir_.file("tone8k.wav"), Tone(1000, kToneAmplitude, 3, kDeviceRate), kDeviceRate));
  webrtc::VirtualAudioDeviceConfig talker, listener;
  talker.sample_rate = listener.sample_rate = kDeviceRate;
  talker.capture_wav = dir_.file("tone8k.wav");
  listener.render_wav = dir_.file("render.wav");
  {
    VirtualCall call(talker, listener);
    ASSERT_TRUE(call.a.UseCodec(GetParam().name));
    call.a.StartAll();
    call.b.StartAll();
    call.Step(200);
  }
  int rate = 0;
  const auto rendered = ReadWav(dir_.file("render.wav"), &rate);
  EXPECT_EQ(kDeviceRate, rate);
  // 200 steps of 80 samples make 16000, exactly two seconds at the device rate.
  ASSERT_EQ(2u * kDeviceRate, rendered.size());
  // ExpectTone works at 16 kHz, so the check is repeated here at the device rate: 1.5 s from 0.3 s
  // on, 12000 samples from sample 2400.
  const auto part = Slice(rendered, kDeviceRate * 3 / 10, kDeviceRate * 3 / 2);
  EXPECT_GT(ToneShare(part, kDeviceRate, 1000), GetParam().min_share);
  EXPECT_NEAR(RmsDbfs(part), RmsDbfs(Tone(1000, kToneAmplitude, 1, kDeviceRate)), GetParam().level_tolerance_db);
}

// Runs each parameterised test once per codec, under names ending in the codec, such as
// ToneCrossesLoopbackSockets/PCMU.
INSTANTIATE_TEST_SUITE_P(Codecs, VoiceCallTest, testing::ValuesIn(kCodecs), CaseName);

// The engine's own sockets put well-formed RTP on the wire and send from the bound port.
TEST(VoiceSocketTest, RtpOnTheWireComesFromTheBoundPort) {
  // The plain socket takes the first port of the block and the engine the pair two above it, so
  // the source port tells the two apart.
  const int peer_port = testing_support::free_udp_port(4);
  const int local_port = peer_port + 2;
  const int peer = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(peer_port));
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  ASSERT_EQ(0, bind(peer, reinterpret_cast<sockaddr*>(&address), sizeof address));

  webrtc::VirtualAudioDeviceConfig config;
  config.real_time = true;
  VoiceEndpoint a(config);
  ASSERT_EQ(0, a.base->SetSendDestination(a.channel, peer_port, "127.0.0.1"));
  ASSERT_EQ(0, a.base->SetLocalReceiver(a.channel, local_port, webrtc::kVoEDefault, "127.0.0.1"));
  ASSERT_TRUE(a.UseCodec("PCMA"));
  a.StartAll();
  pollfd fd{peer, POLLIN, 0};
  // Waits up to two seconds for a packet, so a silent engine fails the test instead of blocking it
  // in recvfrom.
  ASSERT_EQ(1, poll(&fd, 1, 2000));
  uint8_t packet[2048];
  sockaddr_in from{};
  socklen_t from_size = sizeof from;
  const ssize_t n = recvfrom(peer, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &from_size);
  close(peer);
  // PCMA uses one byte per sample, so 20 ms at 8000 Hz is 160 bytes after the 12 byte header.
  ASSERT_EQ(12 + 160, n);
  EXPECT_EQ(0x80, packet[0]);
  // The mask removes the marker bit, which may be set on this first packet.
  EXPECT_EQ(8, packet[1] & 0x7f);
  EXPECT_EQ(local_port, ntohs(from.sin_port));
}

}  // namespace
}  // namespace voice_test
