#include "deps/voiceengine/src/audio_codec.h"

#include <spandsp.h>
#include <strings.h>

#include <cstdio>

namespace webrtc::voe {
namespace {

CodecSpec Spec(int pt, const char* name, int freq, int pacsize, int rate, int rtp_clock, CodecKind kind) {
  CodecSpec spec{};
  spec.inst.pltype = pt;
  snprintf(spec.inst.plname, sizeof spec.inst.plname, "%s", name);
  spec.inst.plfreq = freq;
  spec.inst.pacsize = pacsize;
  spec.inst.channels = 1;
  spec.inst.rate = rate;
  spec.rtp_clock = rtp_clock;
  spec.kind = kind;
  return spec;
}

}  // namespace

const std::vector<CodecSpec>& CodecList() {
  // PCMU first: codec 0 is every new channel's send codec.
  static const std::vector<CodecSpec> list = {
      Spec(0, "PCMU", 8000, 160, 64000, 8000, CodecKind::kAudio),
      Spec(8, "PCMA", 8000, 160, 64000, 8000, CodecKind::kAudio),
      Spec(9, "G722", 16000, 320, 64000, 8000, CodecKind::kAudio),
      Spec(18, "G729", 8000, 160, 8000, 8000, CodecKind::kAudio),
      Spec(94, "L16", 16000, 320, 256000, 16000, CodecKind::kAudio),
      Spec(13, "CN", 8000, 240, 0, 8000, CodecKind::kComfortNoise),
      Spec(106, "telephone-event", 8000, 240, 0, 8000, CodecKind::kTelephoneEvent),
      Spec(127, "red", 8000, 0, 0, 8000, CodecKind::kRed),
  };
  return list;
}

const CodecSpec* FindCodecByPayloadType(int payload_type) {
  for (const auto& spec : CodecList())
    if (spec.inst.pltype == payload_type) return &spec;
  return nullptr;
}

const CodecSpec* FindCodec(const CodecInst& codec) {
  for (const auto& spec : CodecList())
    if (strncasecmp(spec.inst.plname, codec.plname, sizeof codec.plname) == 0 && spec.inst.plfreq == codec.plfreq &&
        spec.inst.channels == codec.channels)
      return &spec;
  return nullptr;
}

const CodecSpec* FindCodecByKind(CodecKind kind) {
  for (const auto& spec : CodecList())
    if (spec.kind == kind) return &spec;
  return nullptr;
}

std::unique_ptr<AudioEncoder> CreateEncoder(const CodecSpec& spec) {
  switch (spec.inst.pltype) {
    case 0: return CreateG711Encoder(true);
    case 8: return CreateG711Encoder(false);
    case 9: return CreateG722Encoder();
    case 18: return CreateG729Encoder();
    case 94: return CreateL16Encoder();
    default: return nullptr;
  }
}

std::unique_ptr<AudioDecoder> CreateDecoder(const CodecSpec& spec) {
  switch (spec.inst.pltype) {
    case 0: return CreateG711Decoder(true);
    case 8: return CreateG711Decoder(false);
    case 9: return CreateG722Decoder();
    case 18: return CreateG729Decoder();
    case 94: return CreateL16Decoder();
    default: return nullptr;
  }
}

struct PacketLossConcealer::State {
  plc_state_t* plc = plc_init(nullptr);
  ~State() { plc_free(plc); }
};

PacketLossConcealer::PacketLossConcealer() : state_(std::make_unique<State>()) {}
PacketLossConcealer::~PacketLossConcealer() = default;

void PacketLossConcealer::Received(int16_t* samples, size_t count) {
  if (state_->plc) plc_rx(state_->plc, samples, static_cast<int>(count));
}

void PacketLossConcealer::Conceal(size_t samples, std::vector<int16_t>& out) {
  const size_t start = out.size();
  out.resize(start + samples, 0);
  if (state_->plc) plc_fillin(state_->plc, out.data() + start, static_cast<int>(samples));
}

}  // namespace webrtc::voe
