/*
 * Keeps one constant codec table, looks entries up in it and builds the encoder or decoder that
 * belongs to an entry. The lookups hand out pointers into the table, and the factories choose by
 * the entry's payload type. The rest conceals lost packets: Received stores good audio as history,
 * and Conceal repeats the last pitch period of that history until good audio returns.
 */
#include "deps/voiceengine/src/audio_codec.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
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

// The list is built once, on the first call, and is const afterwards, so pointers returned by the
// Find functions stay valid while the program runs.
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

// Payload type, packet size and bit rate are not compared, so a caller's own values there do not
// prevent a match.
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

// The cases repeat payload types from CodecList, so renumbering an audio entry means changing this
// switch and the one in CreateDecoder. Comfort noise, telephone-event and red entries yield null.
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

// At 8000 Hz this gives 240 samples of history (30 ms) and periods from 20 to 120 samples, that
// is, pitches from 400 Hz down to about 67 Hz.
PacketLossConcealer::PacketLossConcealer(int rate)
    : history_size_(static_cast<size_t>(rate) * 30 / 1000),
      min_period_(static_cast<size_t>(rate) / 400),
      max_period_(static_cast<size_t>(rate) * 15 / 1000),
      history_(history_size_, 0) {}

void PacketLossConcealer::Received(int16_t* samples, size_t count) {
  if (lost_samples_ > 0) {
    // Fade the real signal in over 2.5 ms after made-up audio.
    const size_t ramp = std::min(count, min_period_);
    // With a ramp of 20 samples the gain climbs from 1/21 to 20/21, so the next sample at full
    // level follows without a step.
    for (size_t i = 0; i < ramp; ++i)
      samples[i] = static_cast<int16_t>(samples[i] * static_cast<int>(i + 1) / static_cast<int>(ramp + 1));
  }
  lost_samples_ = 0;
  if (count >= history_size_) {
    std::copy(samples + count - history_size_, samples + count, history_.begin());
  } else {
    // Shifts out the oldest samples to make room at the end; a block as long as the history or
    // longer replaces it whole.
    std::move(history_.begin() + static_cast<long>(count), history_.end(), history_.begin());
    std::copy(samples, samples + count, history_.end() - static_cast<long>(count));
  }
}

size_t PacketLossConcealer::FindPeriod() const {
  // The lag with the best normalised match of the newest samples against earlier ones.
  const size_t window = min_period_ * 2;
  size_t best = max_period_;
  double best_score = -1;
  for (size_t lag = min_period_; lag <= max_period_ && lag + window <= history_size_; ++lag) {
    // Energy starts at 1 so that silence does not divide by zero. Every score is then 0 and the
    // shortest lag wins, because later ones must be strictly better.
    double dot = 0, energy = 1;
    for (size_t i = history_size_ - window; i < history_size_; ++i) {
      dot += static_cast<double>(history_[i]) * history_[i - lag];
      energy += static_cast<double>(history_[i - lag]) * history_[i - lag];
    }
    const double score = dot / std::sqrt(energy);
    if (score > best_score) {
      best_score = score;
      best = lag;
    }
  }
  return best;
}

void PacketLossConcealer::Conceal(size_t samples, std::vector<int16_t>& out) {
  // The period is searched only at the start of a loss. Later calls carry on from position_, so
  // the repeated waveform does not jump between packets.
  if (lost_samples_ == 0) {
    period_ = FindPeriod();
    position_ = 0;
  }
  // Full level for 20 ms, then a linear fade to silence over the next 40 ms.
  const size_t hold = history_size_ * 2 / 3, fade = history_size_ * 4 / 3;
  for (size_t i = 0; i < samples; ++i, ++lost_samples_) {
    const int16_t repeated = history_[history_size_ - period_ + position_];
    position_ = (position_ + 1) % period_;
    // At 8000 Hz hold is 160 and fade is 320 samples: sample 320 of a loss gets gain 1 - 160/320 =
    // 0.5, and from sample 480 on the output is silent.
    double gain = 1;
    if (lost_samples_ >= hold + fade) gain = 0;
    else if (lost_samples_ > hold) gain = 1 - static_cast<double>(lost_samples_ - hold) / static_cast<double>(fade);
    out.push_back(static_cast<int16_t>(repeated * gain));
  }
}

}  // namespace webrtc::voe
