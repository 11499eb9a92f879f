// CPU of a two-way call per codec, 10 s of audio each way through two whole engines, against the
// codec alone doing the same encoding and decoding of the same tone. Both are timed by the whole
// process's CPU clock, so the engines' own threads count, and they alternate within each
// iteration, so that a machine whose speed drifts (other work, clock changes) shifts both alike:
// "over_%" is the engine's cost above the codec's. The engine runs once with a 16 kHz sound device
// and once with the device at the codec's rate (as the phone's device opens at the send codec's
// rate).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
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

double ProcessCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Both directions of the call: two encoders and two decoders. (The two runs stay out of line, so
// that profilers can tell them apart.)
[[gnu::noinline]] void CodecAlone(const webrtc::voe::CodecSpec& spec, const std::vector<int16_t>& audio) {
  const size_t frame = static_cast<size_t>(spec.inst.pacsize);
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

[[gnu::noinline]] void EngineCall(const webrtc::VirtualAudioDeviceConfig& config, const char* codec) {
  voice_test::VirtualCall call(config, config);
  call.a.UseCodec(codec);
  call.b.UseCodec(codec);
  call.a.StartAll();
  call.b.StartAll();
  call.Step(kSeconds * 100, false);
}

void CallAgainstCodec(benchmark::State& state) {
  voice_test::RegisterTestG729();
  const webrtc::voe::CodecSpec& spec = Spec(static_cast<int>(state.range(0)));
  const auto audio = voice_test::Tone(1000, 10000, kSeconds, spec.inst.plfreq);
  testing_support::TempDir dir("voiceengine-bench");
  const int device_rate = static_cast<int>(state.range(1));
  webrtc::VirtualAudioDeviceConfig config;
  config.sample_rate = device_rate;
  config.capture_wav = dir.file("tone.wav");
  voice_test::WriteWav(config.capture_wav, voice_test::Tone(1000, 10000, kSeconds + 1, device_rate), device_rate);
  double codec_ms = 0, engine_ms = 0;
  for (auto _ : state) {
    const double start = ProcessCpuMs();
    CodecAlone(spec, audio);
    const double middle = ProcessCpuMs();
    EngineCall(config, spec.inst.plname);
    engine_ms += ProcessCpuMs() - middle;
    codec_ms += middle - start;
  }
  platform::clock_use_real();
  state.counters["codec_ms"] = benchmark::Counter(codec_ms, benchmark::Counter::kAvgIterations);
  state.counters["engine_ms"] = benchmark::Counter(engine_ms, benchmark::Counter::kAvgIterations);
  state.counters["over_%"] = 100 * (engine_ms - codec_ms) / codec_ms;
  state.SetLabel(std::string(spec.inst.plname) + " device " + std::to_string(device_rate));
}

void Cases(benchmark::internal::Benchmark* bench) {
  for (int i = 0; i < static_cast<int>(std::size(kCodecs)); ++i) {
    bench->Args({i, 16000});
    if (Spec(i).inst.plfreq != 16000) bench->Args({i, Spec(i).inst.plfreq});
  }
}

double Minimum(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

}  // namespace

BENCHMARK(CallAgainstCodec)
    ->Apply(Cases)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", Minimum);
BENCHMARK_MAIN();
