// CPU of the audio path of one call per codec, 10 s of audio each way through two whole media
// engines (capture, encoding, the channel, optional RTP scrambling, decoding, playout), against
// the codec alone doing the same encoding and decoding both ways.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "SipEngine/media/g729_glue.h"
#include "SipEngine/sipstack/scrambling_settings.h"
#include "deps/voiceengine/src/audio_codec.h"
#include "testing/support/peer_process.h"
#include "tests/SipEngine/media/media_pair.h"
#include "tests/deps/voiceengine/audio_analysis.h"

namespace {

struct Codec {
  const char* name;
  int payload_type;
};
// The benchmark argument is an index into this table, so the ranges registered at the end must
// change with its length. The numbers are the static RTP payload types of these codecs.
const Codec kCodecs[] = {{"PCMU", 0}, {"PCMA", 8}, {"G722", 9}, {"G729", 18}};
constexpr int kSeconds = 10;

void MediaCall(benchmark::State& state, bool scrambled) {
  testing_support::TempDir dir("media-bench");
  webrtc::VirtualAudioDeviceConfig config;
  // One second longer than the call, so the tone does not run out before the last step.
  config.capture_wav = media_test::WriteToneWav(dir.file("tone.wav"), 1000, kSeconds + 1);
  const Codec& codec = kCodecs[state.range(0)];
  set_account_encryption(scrambled ? 1 : 0);
  set_rtp_xor_byte('k');
  for (auto _ : state) {
    // The pair is built and torn down inside the timed loop, so the setup of both engines counts
    // as part of the call, as creating the codecs does in CodecAlone.
    media_test::MediaPair pair(config, config);
    pair.a.SetEncryptionStatus(scrambled);
    pair.b.SetEncryptionStatus(scrambled);
    pair.Connect(codec.payload_type);
    // 1000 steps for 10 s of audio, so one step is 10 ms.
    pair.Step(kSeconds * 100, false);
  }
  // The switch lives outside the pair and would otherwise stay on for whatever runs next in this
  // process.
  set_account_encryption(0);
  state.SetLabel(std::string(codec.name) + (scrambled ? " account-scrambled" : ""));
}

void EngineCall(benchmark::State& state) { MediaCall(state, false); }
void EngineCallScrambled(benchmark::State& state) { MediaCall(state, true); }

void CodecAlone(benchmark::State& state) {
  media_register_g729();
  const Codec& codec = kCodecs[state.range(0)];
  const webrtc::voe::CodecSpec* spec = nullptr;
  // Each name in kCodecs must equal a plname in this list, since spec is dereferenced right after
  // the search.
  for (const auto& s : webrtc::voe::CodecList())
    if (std::string(s.inst.plname) == codec.name) spec = &s;
  const auto audio = voice_test::Tone(1000, 10000, kSeconds, spec->inst.plfreq);
  const size_t frame = static_cast<size_t>(spec->inst.pacsize);
  for (auto _ : state) {
    for (int direction = 0; direction < 2; ++direction) {
      auto encoder = webrtc::voe::CreateEncoder(*spec);
      auto decoder = webrtc::voe::CreateDecoder(*spec);
      std::vector<int16_t> decoded;
      uint8_t payload[1500];
      // Only whole frames are coded and a shorter tail is dropped. At 8000 Hz with 160 samples a
      // frame, 80000 samples make 500 frames.
      for (size_t i = 0; i + frame <= audio.size(); i += frame) {
        const int n = encoder->Encode(audio.data() + i, frame, payload, sizeof payload);
        decoded.clear();
        decoder->Decode(payload, static_cast<size_t>(n), decoded);
      }
      benchmark::DoNotOptimize(decoded.data());
    }
  }
  state.SetLabel(codec.name);
}

}  // namespace

// Process CPU time includes the threads an engine starts itself; the default would count the
// benchmark's own thread alone.
BENCHMARK(EngineCall)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(EngineCallScrambled)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(CodecAlone)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_MAIN();
