// CPU of a two-way call per codec, 10 s of audio each way through two whole engines, against the
// codec alone doing the same encoding and decoding. The CPU column is the whole process's, so the
// engines' own threads count. The engine runs once with a 16 kHz sound device and once with the
// device at the codec's rate (as the phone's device opens at the send codec's rate).
#include <benchmark/benchmark.h>

#include <string>

#include "deps/voiceengine/src/audio_codec.h"
#include "platform/foundation/clock.h"
#include "testing/support/peer_process.h"
#include "tests/deps/voiceengine/audio_analysis.h"
#include "tests/deps/voiceengine/g729_test_glue.h"
#include "tests/deps/voiceengine/voice_endpoint.h"

namespace {

const char* const kCodecs[] = {"PCMU", "PCMA", "G722", "G729", "L16"};
constexpr int kSeconds = 10;

const webrtc::voe::CodecSpec& Spec(int index) {
  for (const auto& s : webrtc::voe::CodecList())
    if (std::string(s.inst.plname) == kCodecs[index]) return s;
  return webrtc::voe::CodecList().front();
}

void EngineCall(benchmark::State& state) {
  voice_test::RegisterTestG729();
  testing_support::TempDir dir("voiceengine-bench");
  const int device_rate = static_cast<int>(state.range(1));
  const std::string tone = dir.file("tone.wav");
  voice_test::WriteWav(tone, voice_test::Tone(1000, 10000, kSeconds + 1, device_rate), device_rate);
  webrtc::VirtualAudioDeviceConfig config;
  config.sample_rate = device_rate;
  config.capture_wav = tone;
  const char* codec = kCodecs[state.range(0)];
  for (auto _ : state) {
    voice_test::VirtualCall call(config, config);
    call.a.UseCodec(codec);
    call.b.UseCodec(codec);
    call.a.StartAll();
    call.b.StartAll();
    call.Step(kSeconds * 100, false);
  }
  platform::clock_use_real();
  state.SetLabel(std::string(codec) + " device " + std::to_string(device_rate));
}

void CodecAlone(benchmark::State& state) {
  voice_test::RegisterTestG729();
  const webrtc::voe::CodecSpec& spec = Spec(static_cast<int>(state.range(0)));
  const auto audio = voice_test::Tone(1000, 10000, kSeconds, spec.inst.plfreq);
  const size_t frame = static_cast<size_t>(spec.inst.pacsize);
  for (auto _ : state) {
    // Both directions of the call: two encoders and two decoders.
    for (int direction = 0; direction < 2; ++direction) {
      auto encoder = webrtc::voe::CreateEncoder(spec);
      auto decoder = webrtc::voe::CreateDecoder(spec);
      std::vector<int16_t> decoded;
      uint8_t payload[1500];
      for (size_t i = 0; i + frame <= audio.size(); i += frame) {
        const int n = encoder->Encode(audio.data() + i, frame, payload, sizeof payload);
        decoded.clear();
        decoder->Decode(payload, static_cast<size_t>(n), decoded);
      }
      benchmark::DoNotOptimize(decoded.data());
    }
  }
  state.SetLabel(spec.inst.plname);
}

void EngineCases(benchmark::internal::Benchmark* bench) {
  for (int i = 0; i < static_cast<int>(std::size(kCodecs)); ++i) {
    bench->Args({i, 16000});
    if (Spec(i).inst.plfreq != 16000) bench->Args({i, Spec(i).inst.plfreq});
  }
}

}  // namespace

BENCHMARK(EngineCall)->Apply(EngineCases)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CodecAlone)->DenseRange(0, 4)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
