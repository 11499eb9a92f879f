// Mouth-to-ear latency through two channels with virtual devices: a short burst in the talker's
// capture file, found in the listener's render file. Stepped clock over an in-process transport
// (the engine's own delay), also with the devices at the codec's rate, then real time over
// loopback sockets. Printed, not asserted.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "deps/voiceengine/src/audio_codec.h"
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

// Milliseconds from the burst to the first 1 ms window of the render (at rate) whose level is
// within 12 dB of the burst's; -1 when there is none.
double Latency(const std::vector<int16_t>& render, int rate) {
  const size_t window = static_cast<size_t>(rate / 1000);
  for (size_t i = 0; i + window <= render.size(); i += window) {
    if (voice_test::RmsDbfs(voice_test::Slice(render, i, window)) > -6.2 - 12)
      return static_cast<double>(i) * 1000.0 / rate - static_cast<double>(kBurstAt) * 1000.0 / kRate;
  }
  return -1;
}

// device_rate: both sound devices' rate.
double SteppedLatency(const std::string& codec, testing_support::TempDir& dir, int device_rate) {
  webrtc::VirtualAudioDeviceConfig talker, listener;
  talker.sample_rate = listener.sample_rate = device_rate;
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
  return Latency(voice_test::ReadWav(dir.file("stepped.wav")), device_rate);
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
  return Latency(voice_test::ReadWav(dir.file("socket.wav")), kRate);
}

}  // namespace

int main() {
  voice_test::RegisterTestG729();
  testing_support::TempDir dir("voiceengine-latency");
  voice_test::WriteWav(dir.file("burst.wav"), BurstCapture(), kRate);
  printf("mouth-to-ear latency, 20 ms packets, clean network; devices at 16 kHz unless said\n");
  printf("%-6s %14s %16s %28s\n", "codec", "stepped (ms)", "sockets (ms)", "stepped, device at codec rate");
  for (const char* codec : {"PCMU", "PCMA", "G722", "G729", "L16"}) {
    const double stepped = SteppedLatency(codec, dir, kRate);
    const double sockets = SocketLatency(codec, dir);
    int codec_rate = kRate;
    for (const auto& spec : webrtc::voe::CodecList())
      if (std::string(spec.inst.plname) == codec) codec_rate = spec.inst.plfreq;
    printf("%-6s %14.1f %16.1f %28.1f\n", codec, stepped, sockets, SteppedLatency(codec, dir, codec_rate));
  }
  return 0;
}
