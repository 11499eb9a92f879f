// Mouth-to-ear latency through two channels with virtual devices: a short burst in the talker's
// capture file, found in the listener's render file. Stepped clock over an in-process transport
// (the engine's own delay), then real time over loopback sockets. Printed, not asserted.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "platform/foundation/clock.h"
#include "testing/support/peer_process.h"
#include "testing/support/ports.h"
#include "tests/deps/voiceengine/audio_analysis.h"
#include "tests/deps/voiceengine/g729_test_glue.h"
#include "tests/deps/voiceengine/voice_endpoint.h"

namespace {

constexpr int kRate = 16000;
constexpr size_t kBurstAt = kRate;  // 1 s into the capture

std::vector<int16_t> BurstCapture() {
  std::vector<int16_t> samples(3 * kRate, 0);
  const auto burst = voice_test::Tone(1000, 16000, 0.03, kRate);
  std::copy(burst.begin(), burst.end(), samples.begin() + kBurstAt);
  return samples;
}

// First 1 ms window whose level is within 12 dB of the burst's.
long Onset(const std::vector<int16_t>& render) {
  for (size_t i = 0; i + 16 <= render.size(); i += 16) {
    if (voice_test::RmsDbfs(voice_test::Slice(render, i, 16)) > -6.2 - 12) return static_cast<long>(i);
  }
  return -1;
}

double Milliseconds(long onset) { return onset < 0 ? -1 : (static_cast<double>(onset) - kBurstAt) * 1000.0 / kRate; }

double SteppedLatency(const std::string& codec, testing_support::TempDir& dir) {
  webrtc::VirtualAudioDeviceConfig talker, listener;
  talker.capture_wav = dir.file("burst.wav");
  listener.render_wav = dir.file("stepped.wav");
  {
    voice_test::VirtualCall call(talker, listener);
    call.a.UseCodec(codec);
    call.a.StartAll();
    call.b.StartAll();
    call.Step(250, false);
  }
  platform::clock_use_real();
  return Milliseconds(Onset(voice_test::ReadWav(dir.file("stepped.wav"))));
}

double SocketLatency(const std::string& codec, testing_support::TempDir& dir) {
  webrtc::VirtualAudioDeviceConfig talker, listener;
  talker.capture_wav = dir.file("burst.wav");
  talker.real_time = listener.real_time = true;
  listener.render_wav = dir.file("socket.wav");
  const int port_a = testing_support::free_udp_port(4), port_b = port_a + 2;
  {
    voice_test::VoiceEndpoint a(talker), b(listener);
    a.base->SetSendDestination(a.channel, port_b, "127.0.0.1");
    a.base->SetLocalReceiver(a.channel, port_a, webrtc::kVoEDefault, "127.0.0.1");
    b.base->SetSendDestination(b.channel, port_a, "127.0.0.1");
    b.base->SetLocalReceiver(b.channel, port_b, webrtc::kVoEDefault, "127.0.0.1");
    a.UseCodec(codec);
    // Listener first, so that both files start together within one device tick.
    b.StartAll();
    a.StartAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
  }
  return Milliseconds(Onset(voice_test::ReadWav(dir.file("socket.wav"))));
}

}  // namespace

int main() {
  voice_test::RegisterTestG729();
  testing_support::TempDir dir("voiceengine-latency");
  voice_test::WriteWav(dir.file("burst.wav"), BurstCapture(), kRate);
  printf("mouth-to-ear latency, 20 ms packets, clean network\n");
  printf("%-6s %14s %16s\n", "codec", "stepped (ms)", "sockets (ms)");
  for (const char* codec : {"PCMU", "PCMA", "G722", "G729", "L16"}) {
    const double stepped = SteppedLatency(codec, dir);
    const double sockets = SocketLatency(codec, dir);
    printf("%-6s %14.1f %16.1f\n", codec, stepped, sockets);
  }
  return 0;
}
