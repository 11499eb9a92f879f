/*
 * Turns 10 ms frames of mixed audio into RTP packets. OnFrame mixes in the in-band tone, resamples
 * to the codec's rate into pending_ and, for each full packet's worth, has EmitPacket send either
 * a telephone event packet or encoded audio, RED-wrapped when enabled. Both kinds go through
 * MakePacket, which numbers and counts them. The timestamp moves on by one packet span whatever
 * was sent, so it follows the audio clock. The private helpers take no lock themselves and expect
 * mutex_ to be held.
 */
#include "deps/voiceengine/src/send_stream.h"

#include <algorithm>
#include <random>

#include "deps/voiceengine/include/voe_errors.h"
#include "deps/voiceengine/src/internal_format.h"
#include "deps/voiceengine/src/red_payload.h"
#include "deps/voiceengine/src/rtp_header.h"

namespace webrtc::voe {
namespace {

constexpr int kEndPacketCount = 3;  // RFC 4733: the final packet is sent three times
constexpr size_t kMaxQueuedEvents = 64;  // a dialled string waits, a runaway caller does not grow memory

// One random_device is shared under a lock, since the standard does not promise that concurrent
// calls on it work.
uint32_t RandomWord() {
  static std::mutex mutex;
  static std::random_device device;
  std::lock_guard lock(mutex);
  return device();
}

// Whole 10 ms steps from 10 to 60 ms: at 8000 Hz that is 80, 160 and so on up to 480 samples.
bool ValidPacketSize(const CodecSpec& spec, int pacsize) {
  const int ten_ms = spec.inst.plfreq / 100;
  return pacsize >= ten_ms && pacsize <= 6 * ten_ms && pacsize % ten_ms == 0;
}

}  // namespace

// The first codec in the list is the default until SetCodec. SSRC, sequence and timestamp start at
// random values, as RFC 3550 asks.
SendStream::SendStream()
    : spec_(&CodecList().front()),
      codec_(spec_->inst),
      encoder_(CreateEncoder(*spec_)),
      ssrc_(RandomWord()),
      sequence_(static_cast<uint16_t>(RandomWord())),
      timestamp_(RandomWord()),
      event_type_(static_cast<uint8_t>(FindCodecByKind(CodecKind::kTelephoneEvent)->inst.pltype)) {}

int SendStream::SetCodec(const CodecInst& codec) {
  const CodecSpec* spec = FindCodec(codec);
  if (!spec || spec->kind != CodecKind::kAudio || !ValidPacketSize(*spec, codec.pacsize)) return VE_INVALID_ARGUMENT;
  // The encoder is built before any state changes, so a refused codec leaves the current one
  // sending.
  auto encoder = CreateEncoder(*spec);
  if (!encoder) return VE_CANNOT_SET_SEND_CODEC;
  std::lock_guard lock(mutex_);
  spec_ = spec;
  codec_ = spec->inst;
  codec_.pacsize = codec.pacsize;
  encoder_ = std::move(encoder);
  // Samples in pending_ are at the old codec's rate and the saved payload is in its format;
  // neither fits the new codec.
  pending_.clear();
  previous_payload_.clear();
  return 0;
}

CodecInst SendStream::codec() const {
  std::lock_guard lock(mutex_);
  return codec_;
}

// A payload_type of -1 picks the codec list's own RED type; otherwise it must lie in the dynamic
// range 96 to 127.
int SendStream::SetRed(bool enable, int payload_type) {
  if (payload_type != -1 && (payload_type < 96 || payload_type > 127)) return VE_INVALID_ARGUMENT;
  std::lock_guard lock(mutex_);
  red_ = enable;
  red_type_ = static_cast<uint8_t>(payload_type == -1 ? FindCodecByKind(CodecKind::kRed)->inst.pltype : payload_type);
  previous_payload_.clear();
  return 0;
}

void SendStream::GetRed(bool& enabled, int& payload_type) const {
  std::lock_guard lock(mutex_);
  enabled = red_;
  payload_type = red_type_;
}

// In-band digits 0 to 15 go straight to the tone generator; out-of-band events 0 to 255 wait in
// events_, which EmitPacket works through in order.
int SendStream::QueueEvent(int event, bool out_of_band, int length_ms, int attenuation_db) {
  if (event < 0 || event > (out_of_band ? 255 : 15)) return VE_DTMF_OUTOF_RANGE;
  if (length_ms < 100 || length_ms > 60000 || attenuation_db < 0 || attenuation_db > 36) return VE_INVALID_ARGUMENT;
  std::lock_guard lock(mutex_);
  if (!out_of_band) return inband_.Start(event, length_ms, attenuation_db, kInternalRate) ? 0 : VE_DTMF_OUTOF_RANGE;
  if (events_.size() >= kMaxQueuedEvents) return VE_INVALID_OPERATION;
  events_.push_back({event, length_ms, attenuation_db});
  return 0;
}

int SendStream::SetEventPayloadType(int payload_type) {
  if (payload_type < 0 || payload_type > 127) return VE_INVALID_ARGUMENT;
  std::lock_guard lock(mutex_);
  event_type_ = static_cast<uint8_t>(payload_type);
  return 0;
}

// RTP numbering and queued events carry on across a restart; only leftover audio and the saved RED
// payload are dropped.
void SendStream::Restart() {
  std::lock_guard lock(mutex_);
  marker_ = true;
  pending_.clear();
  previous_payload_.clear();
}

// Packet length in RTP clock ticks: 320 samples at 16000 Hz with an 8000 Hz RTP clock give 160.
uint32_t SendStream::PacketTimestampSpan() const {
  return static_cast<uint32_t>(codec_.pacsize * spec_->rtp_clock / codec_.plfreq);
}

void SendStream::OnFrame(const int16_t* frame, size_t samples, int rate, bool muted, int64_t now_ms,
                         std::vector<Packet>& packets) {
  std::lock_guard lock(mutex_);
  int16_t audio[kMaxFrameSamples];
  samples = std::min(samples, kMaxFrameSamples);
  // Muting silences the frame before the tone is added, so in-band digits still go out.
  if (muted) {
    std::fill(audio, audio + samples, 0);
  } else {
    std::copy(frame, frame + samples, audio);
  }
  inband_.AddTo(audio, samples, rate);
  resampler_.Process(rate, codec_.plfreq, audio, samples, pending_);
  const size_t pacsize = static_cast<size_t>(codec_.pacsize);
  // What does not fill a packet waits for later frames: a 20 ms packet needs two 10 ms frames.
  while (pending_.size() >= pacsize) {
    EmitPacket(packets);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(pacsize));
  }
  // Keeps the RTP time at the end of this frame, samples still in pending_ included, for Figures
  // to extrapolate from.
  last_frame_ms_ = now_ms;
  last_frame_timestamp_ = timestamp_ + static_cast<uint32_t>(pending_.size() * static_cast<size_t>(spec_->rtp_clock) /
                                                             static_cast<size_t>(codec_.plfreq));
}

void SendStream::EmitPacket(std::vector<Packet>& packets) {
  const uint32_t span = PacketTimestampSpan();
  // An event takes the place of the audio of its span; OnFrame drops those samples all the same.
  if ((event_running_ || !events_.empty()) && EmitEventPacket(packets)) {
    timestamp_ += span;
    return;
  }
  uint8_t payload[kMaxPacketSize];
  // With no encoder, or when it yields nothing, no packet goes out and marker_ is kept for a later
  // one.
  const int size = encoder_ ? encoder_->Encode(pending_.data(), static_cast<size_t>(codec_.pacsize), payload, sizeof payload) : -1;
  if (size > 0) {
    if (red_) {
      uint8_t red[kMaxPacketSize];
      // The difference of the two timestamps tells how far back the redundant payload belongs.
      const size_t red_size = WriteRedPayload(static_cast<uint8_t>(codec_.pltype), &previous_payload_,
                                              timestamp_ - previous_timestamp_, payload, static_cast<size_t>(size), red,
                                              sizeof red - kRtpHeaderSize);
      if (red_size > 0) packets.push_back(MakePacket(red_type_, marker_, timestamp_, red, red_size));
    } else {
      packets.push_back(MakePacket(static_cast<uint8_t>(codec_.pltype), marker_, timestamp_, payload, static_cast<size_t>(size)));
    }
    previous_payload_.assign(payload, payload + size);
    previous_timestamp_ = timestamp_;
    marker_ = false;
  }
  timestamp_ += span;
}

// Sends one packet of the event at the front of the queue. For 100 ms and 160 ticks a packet the
// target is 800: the durations run 160, 320, 480, 640, 800 and then 800 twice more, seven packets
// sharing one RTP timestamp.
bool SendStream::EmitEventPacket(std::vector<Packet>& packets) {
  const uint32_t span = PacketTimestampSpan();
  bool first = false;
  if (!event_running_) {
    const PendingEvent& next = events_.front();  // stays queued until its end packets are out
    event_running_ = first = true;
    event_timestamp_ = timestamp_;
    event_duration_ = 0;
    // The duration field on the wire has 16 bits, hence the cap.
    event_target_ = std::min<uint32_t>(0xffff, static_cast<uint32_t>(next.length_ms) * 8);
    end_packets_left_ = kEndPacketCount;
    // Starting an out-of-band event cuts off an in-band tone that is still sounding.
    inband_ = DtmfTone();
  }
  const PendingEvent& current = events_.front();
  if (end_packets_left_ == kEndPacketCount) event_duration_ = std::min(event_target_, event_duration_ + span);
  const bool end = event_duration_ >= event_target_;
  uint8_t payload[4] = {static_cast<uint8_t>(current.event),
                        static_cast<uint8_t>((end ? 0x80 : 0) | (current.attenuation_db & 0x3f)),
                        static_cast<uint8_t>(event_duration_ >> 8), static_cast<uint8_t>(event_duration_)};
  packets.push_back(MakePacket(event_type_, first, event_timestamp_, payload, sizeof payload));
  if (end && --end_packets_left_ == 0) {
    event_running_ = false;
    events_.erase(events_.begin());
    // Audio from before the event must not come back as redundancy in the first RED packet after
    // it.
    previous_payload_.clear();
  }
  return true;
}

// Audio, RED and event packets all pass here, so they share one sequence, which wraps after 65535,
// and the report counters stay in step. octets_ leaves out the header, bytes_ includes it.
Packet SendStream::MakePacket(uint8_t payload_type, bool marker, uint32_t timestamp, const uint8_t* payload,
                              size_t size) {
  Packet packet(kRtpHeaderSize + size);
  WriteRtpHeader(packet.data(), payload_type, marker, sequence_++, timestamp, ssrc_);
  std::copy(payload, payload + size, packet.begin() + kRtpHeaderSize);
  ++packets_;
  octets_ += static_cast<uint32_t>(size);
  bytes_ += packet.size();
  sent_since_report_ = true;
  return packet;
}

// Extrapolates the RTP time from the last frame: 5 ms later at 8000 Hz adds 40 ticks. start_report
// clears the sent flag after it is copied, so the next report looks only at later packets.
SenderFigures SendStream::Figures(int64_t now_ms, bool start_report) {
  std::lock_guard lock(mutex_);
  SenderFigures f;
  f.ssrc = ssrc_;
  f.packets = packets_;
  f.octets = octets_;
  f.bytes = bytes_;
  f.rtp_timestamp_now =
      last_frame_timestamp_ + static_cast<uint32_t>((now_ms - last_frame_ms_) * spec_->rtp_clock / 1000);
  f.sent_since_report = sent_since_report_;
  if (start_report) sent_since_report_ = false;
  return f;
}

uint32_t SendStream::ssrc() const {
  std::lock_guard lock(mutex_);
  return ssrc_;
}

}  // namespace webrtc::voe
