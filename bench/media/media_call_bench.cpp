// CPU of the audio path of one call per codec, 10 s of audio each way through two whole media
// engines (capture, encoding, the channel, optional RTP scrambling, decoding, playout), against
// the G.729 glue alone doing the same encoding and decoding both ways.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "SipEngine/media/g729_glue.h"
#include "SipEngine/scrambling/scrambling_settings.h"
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

// The G.729 glue alone, both directions: the figure to hold the engine's G.729 row against. The
// other codecs alone are measured by voiceengine_call_bench.
void G729GlueAlone(benchmark::State& state) {
  const auto audio = voice_test::Tone(1000, 10000, kSeconds, 8000);
  constexpr size_t kFrame = 80;
  for (auto _ : state) {
    for (int direction = 0; direction < 2; ++direction) {
      G729_encinst_t_* encoder = nullptr;
      G729_decinst_t_* decoder = nullptr;
      WebRtcG729_CreateEnc(&encoder);
      WebRtcG729_CreateDec(&decoder);
      int16_t bits[5];
      int16_t decoded[kFrame];
      int16_t type = 0;
      for (size_t i = 0; i + kFrame <= audio.size(); i += kFrame) {
        WebRtcG729_Encode(encoder, const_cast<int16_t*>(audio.data() + i), kFrame, bits);
        WebRtcG729_Decode(decoder, bits, 10, decoded, &type);
      }
      benchmark::DoNotOptimize(decoded);
      WebRtcG729_FreeEnc(encoder);
      WebRtcG729_FreeDec(decoder);
    }
  }
}

}  // namespace

BENCHMARK(EngineCall)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(EngineCallScrambled)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(G729GlueAlone)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_MAIN();
