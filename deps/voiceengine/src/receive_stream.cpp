/*
 * Takes parsed RTP packets in and gives fixed-size audio frames out, with a jitter buffer between
 * the two sides. OnPacket updates the statistics, then reports telephone events or passes audio,
 * unpacked from RED if needed, to PutAudio, which queues it still encoded. GetFrame drains a
 * sample FIFO and calls PullPacket to refill it by decoding, concealing or making noise. Both
 * sides share the codec table, the decoders and the jitter buffer, so the public methods take the
 * mutex and the private helpers rely on it being held.
 */
#include "deps/voiceengine/src/receive_stream.h"

#include <speex/speex_jitter.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "deps/voiceengine/include/voe_errors.h"
#include "deps/voiceengine/src/red_payload.h"

namespace webrtc::voe {
namespace {
constexpr size_t kRecentTimestamps = 32;
}  // namespace

ReceiveStream::ReceiveStream() : jitter_(jitter_buffer_init(80)), packet_buffer_(kMaxPacketSize) {
  // The table keeps pointers, so the specs must outlive the stream, and their default numbers must
  // lie below 128 to be valid indexes.
  for (const auto& spec : CodecList()) payload_types_[static_cast<size_t>(spec.inst.pltype)] = &spec;
  spx_int32_t margin = 0;
  jitter_buffer_ctl(jitter_, JITTER_BUFFER_SET_MARGIN, &margin);
  spx_int32_t late_rate = 2;  // percent of late packets the delay is allowed to cost
  jitter_buffer_ctl(jitter_, JITTER_BUFFER_SET_MAX_LATE_RATE, &late_rate);
  recent_timestamps_.reserve(kRecentTimestamps);
}

ReceiveStream::~ReceiveStream() { jitter_buffer_destroy(jitter_); }

void ReceiveStream::Reset() {
  std::lock_guard lock(mutex_);
  jitter_buffer_reset(jitter_);
  stats_.Reset();
  have_ssrc_ = have_audio_ = comfort_noise_ = event_active_ = false;
  decoders_.clear();
  recent_timestamps_.clear();
  fifo_.clear();
}

int ReceiveStream::SetPayloadType(const CodecSpec& spec, int payload_type) {
  if (payload_type < -1 || payload_type >= static_cast<int>(payload_types_.size())) return VE_INVALID_ARGUMENT;
  std::lock_guard lock(mutex_);
  // A codec is read under one number at most, so its old entry goes before the new one is set. A
  // number held by another codec is simply taken over.
  for (auto& entry : payload_types_)
    if (entry == &spec) entry = nullptr;
  if (payload_type >= 0) payload_types_[static_cast<size_t>(payload_type)] = &spec;
  // Decoders are cached by payload type and could now belong to the wrong codec. They are created
  // again on next use.
  decoders_.clear();
  return 0;
}

const CodecSpec* ReceiveStream::SpecFor(int payload_type) const {
  if (payload_type < 0 || payload_type >= static_cast<int>(payload_types_.size())) return nullptr;
  return payload_types_[static_cast<size_t>(payload_type)];
}

void ReceiveStream::OnPacket(const RtpHeader& header, size_t packet_size, int64_t now_ms,
                             std::vector<TelephoneEventNotice>& events) {
  std::lock_guard lock(mutex_);
  const CodecSpec* spec = SpecFor(header.payload_type);
  if (!spec) return;
  if (have_ssrc_ && header.ssrc != ssrc_) {
    // A new source: its numbering and timing start afresh.
    jitter_buffer_reset(jitter_);
    stats_.Reset();
    recent_timestamps_.clear();
    have_audio_ = false;
  }
  have_ssrc_ = true;
  ssrc_ = header.ssrc;
  // Arrival is expressed in the codec's RTP clock to be comparable with timestamps: 2500 ms at
  // 8000 Hz is 20000. Only the low 32 bits are kept.
  const uint32_t arrival = static_cast<uint32_t>(now_ms * spec->rtp_clock / 1000);
  // Counting comes before the payload is looked at, so events and malformed RED packets also count
  // as received.
  stats_.OnPacket(header.sequence, header.timestamp, arrival, packet_size);

  switch (spec->kind) {
    case CodecKind::kTelephoneEvent:
      OnTelephoneEvent(header, events);
      return;
    case CodecKind::kRed: {
      std::vector<RedBlock> blocks;
      if (!ParseRedPayload(header.payload, header.payload_size, blocks)) return;
      // Redundant blocks come first, with an earlier timestamp but the sequence number of the
      // carrying packet. Those whose original arrived are dropped by PutAudio as already queued.
      for (const auto& block : blocks)
        PutAudio(block.payload_type, header.timestamp - block.timestamp_offset, header.sequence, block.data,
                 block.size);
      return;
    }
    default:
      PutAudio(header.payload_type, header.timestamp, header.sequence, header.payload, header.payload_size);
  }
}

// Remembers a timestamp as a side effect when it is new. The list grows to 32 entries and is then
// overwritten in a circle, so a copy is recognised only while its timestamp is still held.
bool ReceiveStream::AlreadyQueued(uint32_t timestamp) {
  if (std::find(recent_timestamps_.begin(), recent_timestamps_.end(), timestamp) != recent_timestamps_.end())
    return true;
  if (recent_timestamps_.size() < kRecentTimestamps) {
    recent_timestamps_.push_back(timestamp);
  } else {
    recent_timestamps_[recent_next_] = timestamp;
    recent_next_ = (recent_next_ + 1) % kRecentTimestamps;
  }
  return false;
}

void ReceiveStream::PutAudio(uint8_t payload_type, uint32_t timestamp, uint16_t sequence, const uint8_t* data,
                             size_t size) {
  const CodecSpec* spec = SpecFor(payload_type);
  if (!spec || size == 0 || (spec->kind != CodecKind::kAudio && spec->kind != CodecKind::kComfortNoise)) return;
  // Comfort noise has no length of its own, so it is queued with the span of the last audio packet
  // played.
  int32_t span = span_;
  if (spec->kind == CodecKind::kAudio) {
    Decoder* decoder = DecoderFor(payload_type);
    if (!decoder) return;
    const size_t samples = decoder->coder->SamplesInPayload(size);
    // Converts decoded samples to RTP units, which differ when a codec's clock is not its sample
    // rate: 320 samples at 16000 Hz with an 8000 Hz clock span 160.
    span = static_cast<int32_t>(samples * static_cast<size_t>(spec->rtp_clock) / static_cast<size_t>(spec->inst.plfreq));
    if (span <= 0) return;
  }
  // This test must follow the checks above: it records the timestamp, and a rejected payload would
  // otherwise block a usable copy that comes later.
  if (AlreadyQueued(timestamp)) return;
  JitterBufferPacket packet{};
  // The cast only satisfies the speexdsp interface. With no destroy callback set, the jitter
  // buffer copies the bytes, so the packet memory may be reused afterwards.
  packet.data = const_cast<char*>(reinterpret_cast<const char*>(data));
  packet.len = static_cast<spx_uint32_t>(size);
  packet.timestamp = timestamp;
  packet.span = static_cast<spx_uint32_t>(span);
  packet.sequence = sequence;
  packet.user_data = payload_type;
  jitter_buffer_put(jitter_, &packet);
  have_audio_ = true;
}

void ReceiveStream::OnTelephoneEvent(const RtpHeader& header, std::vector<TelephoneEventNotice>& events) {
  if (header.payload_size < 4) return;
  const int event = header.payload[0];
  const bool end = (header.payload[1] & 0x80) != 0;
  // Packets of one event share its timestamp, so a different one means a new event even when the
  // code is the same.
  if (!event_active_ || header.timestamp != event_timestamp_) {
    if (event_active_ && !event_ended_) events.push_back({event_code_, true});  // its end packets were lost
    event_active_ = true;
    event_ended_ = false;
    event_timestamp_ = header.timestamp;
    event_code_ = event;
    events.push_back({event, false});
  }
  // The end packet is usually repeated, and only the first one produces a notice.
  if (end && !event_ended_) {
    event_ended_ = true;
    events.push_back({event, true});
  }
}

ReceiveStream::Decoder* ReceiveStream::DecoderFor(uint8_t payload_type) {
  auto it = decoders_.find(payload_type);
  // A failed creation stays cached as an entry without a coder, so it is not tried again for each
  // packet until the decoders are cleared.
  if (it != decoders_.end()) return it->second.coder ? &it->second : nullptr;
  const CodecSpec* spec = SpecFor(payload_type);
  Decoder& decoder = decoders_[payload_type];
  decoder.spec = spec;
  if (spec) decoder.coder = CreateDecoder(*spec);
  return decoder.coder ? &decoder : nullptr;
}

void ReceiveStream::GetFrame(int16_t* out, size_t samples, int rate) {
  std::lock_guard lock(mutex_);
  // Samples left over at the old rate cannot be joined to new ones, so they are dropped.
  if (rate != fifo_rate_) {
    fifo_.clear();
    fifo_rate_ = rate;
  }
  while (fifo_.size() < samples) {
    if (!have_audio_) {
      fifo_.resize(samples, 0);
      break;
    }
    const size_t before = fifo_.size();
    PullPacket();
    // A pull can add nothing, for example without a usable decoder. Silence then guarantees that
    // the loop ends.
    if (fifo_.size() == before) fifo_.resize(before + samples, 0);
  }
  std::copy(fifo_.begin(), fifo_.begin() + static_cast<long>(samples), out);
  fifo_.erase(fifo_.begin(), fifo_.begin() + static_cast<long>(samples));
}

// Takes one span out of the jitter buffer and appends its audio to the FIFO at the output rate.
// Without a packet for this moment, it continues comfort noise if that was last played, and
// otherwise lets the last audio decoder conceal the gap.
void ReceiveStream::PullPacket() {
  JitterBufferPacket packet{};
  packet.data = reinterpret_cast<char*>(packet_buffer_.data());
  packet.len = static_cast<spx_uint32_t>(packet_buffer_.size());
  spx_int32_t offset = 0;
  const int result = jitter_buffer_get(jitter_, &packet, span_, &offset);
  // The tick moves the buffer's clock on and belongs to each get, whether or not a packet came
  // out.
  jitter_buffer_tick(jitter_);
  native_.clear();
  // Comfort noise is made straight at the output rate; spans are in 8 kHz RTP units.
  const size_t noise_samples = static_cast<size_t>(span_) * static_cast<size_t>(fifo_rate_) / 8000;
  if (result == JITTER_BUFFER_OK) {
    const CodecSpec* spec = SpecFor(static_cast<int>(packet.user_data));
    if (spec && spec->kind == CodecKind::kComfortNoise) {
      comfort_noise_ = true;
      // The low 7 bits give the level in dB below full scale: 20 leads to an RMS of about 3277.
      // The first byte alone is used.
      const int level = packet.len > 0 ? (packet_buffer_[0] & 0x7f) : 127;
      noise_rms_ = 32767.0 * std::pow(10.0, -level / 20.0);
      ComfortNoise(noise_samples, fifo_);
      return;
    }
    Decoder* decoder = DecoderFor(static_cast<uint8_t>(packet.user_data));
    if (!decoder) return;
    comfort_noise_ = false;
    last_audio_type_ = static_cast<uint8_t>(packet.user_data);
    // This span sets the length of the next request and of any concealment.
    span_ = static_cast<int32_t>(packet.span);
    decoder->coder->Decode(packet_buffer_.data(), packet.len, native_);
    AppendNative(decoder->spec->inst.plfreq);
    return;
  }
  if (comfort_noise_) {
    ComfortNoise(noise_samples, fifo_);
    return;
  }
  Decoder* decoder = DecoderFor(last_audio_type_);
  if (!decoder) return;
  const int rate = decoder->spec->inst.plfreq;
  // Concealment is asked for in samples, not RTP units: a span of 160 on an 8000 Hz clock becomes
  // 320 samples for a 16000 Hz codec.
  decoder->coder->Conceal(static_cast<size_t>(span_) * static_cast<size_t>(rate / decoder->spec->rtp_clock), native_);
  AppendNative(rate);
}

void ReceiveStream::AppendNative(int native_rate) {
  resampler_.Process(native_rate, fifo_rate_, native_.data(), native_.size(), fifo_);
}

void ReceiveStream::ComfortNoise(size_t samples, std::vector<int16_t>& out) {
  // Uniform noise between -A and A has an RMS of A divided by the square root of 3, so this factor
  // makes the output match the wanted level.
  const double amplitude = noise_rms_ * std::sqrt(3.0);
  for (size_t i = 0; i < samples; ++i) {
    noise_seed_ = noise_seed_ * 1103515245u + 12345u;
    // The upper 24 bits of the generator are scaled to the range from -1 up to, but not including,
    // 1.
    const double uniform = static_cast<double>(noise_seed_ >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
    out.push_back(static_cast<int16_t>(std::clamp(uniform * amplitude, -32768.0, 32767.0)));
  }
}

ReportBlockFigures ReceiveStream::TakeReport() {
  std::lock_guard lock(mutex_);
  return stats_.TakeReport();
}

ReportBlockFigures ReceiveStream::PeekReport() const {
  std::lock_guard lock(mutex_);
  return stats_.Peek();
}

bool ReceiveStream::HasRemote() const {
  std::lock_guard lock(mutex_);
  return have_ssrc_;
}

uint32_t ReceiveStream::remote_ssrc() const {
  std::lock_guard lock(mutex_);
  return ssrc_;
}

uint32_t ReceiveStream::packets() const {
  std::lock_guard lock(mutex_);
  return stats_.packets();
}

uint64_t ReceiveStream::bytes() const {
  std::lock_guard lock(mutex_);
  return stats_.bytes();
}

}  // namespace webrtc::voe
