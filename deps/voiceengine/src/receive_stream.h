#pragma once
// The receive half of a channel: statistics, the jitter buffer (speexdsp) with concealment,
// decoding into 10 ms frames at the mix rate, RED unpacking and received telephone events.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "deps/voiceengine/src/audio_codec.h"
#include "deps/voiceengine/src/internal_format.h"
#include "deps/voiceengine/src/receive_statistics.h"
#include "platform/audio/resampler.h"
#include "deps/voiceengine/src/rtp_header.h"

struct JitterBuffer_;

namespace webrtc::voe {

struct TelephoneEventNotice {
  int event;
  bool end;
};

class ReceiveStream {
 public:
  ReceiveStream();
  ~ReceiveStream();
  ReceiveStream(const ReceiveStream&) = delete;
  ReceiveStream& operator=(const ReceiveStream&) = delete;

  // A parsed packet of the channel. Telephone events that start or end are appended to events.
  void OnPacket(const RtpHeader& header, size_t packet_size, int64_t now_ms, std::vector<TelephoneEventNotice>& events);
  // Next 10 ms (samples at rate): decoded, concealed or comfort noise; silence before the first
  // packet.
  void GetFrame(int16_t* out, size_t samples, int rate);
  void Reset();
  // Packets of this payload type are read as that codec from now on; -1 reads that codec under
  // no number. 0 or a VE_ error code.
  int SetPayloadType(const CodecSpec& spec, int payload_type);

  ReportBlockFigures TakeReport();
  ReportBlockFigures PeekReport() const;
  bool HasRemote() const;
  uint32_t remote_ssrc() const;
  uint32_t packets() const;
  uint64_t bytes() const;

 private:
  struct Decoder {
    const CodecSpec* spec;
    std::unique_ptr<AudioDecoder> coder;
  };

  const CodecSpec* SpecFor(int payload_type) const;
  void PutAudio(uint8_t payload_type, uint32_t timestamp, uint16_t sequence, const uint8_t* data, size_t size);
  void OnTelephoneEvent(const RtpHeader& header, std::vector<TelephoneEventNotice>& events);
  bool AlreadyQueued(uint32_t timestamp);
  Decoder* DecoderFor(uint8_t payload_type);
  void PullPacket();
  void AppendNative(int native_rate);
  void ComfortNoise(size_t samples, std::vector<int16_t>& out);

  mutable std::mutex mutex_;  // guards everything below: socket thread puts, device thread gets
  std::array<const CodecSpec*, 128> payload_types_{};  // by RTP payload type; null: not ours
  JitterBuffer_* jitter_;
  ReceiveStatistics stats_;
  bool have_ssrc_ = false;
  uint32_t ssrc_ = 0;
  bool have_audio_ = false;
  std::map<uint8_t, Decoder> decoders_;
  uint8_t last_audio_type_ = 0;
  int32_t span_ = 160;  // RTP units of the last packet played
  bool comfort_noise_ = false;
  double noise_rms_ = 0;
  uint32_t noise_seed_ = 12345;
  std::vector<uint32_t> recent_timestamps_;
  size_t recent_next_ = 0;
  uint32_t event_timestamp_ = 0;
  int event_code_ = 0;
  bool event_active_ = false;
  bool event_ended_ = false;
  platform::audio::Resampler resampler_;
  std::vector<int16_t> native_;  // one packet's audio at its codec's rate
  std::vector<int16_t> fifo_;    // at fifo_rate_
  int fifo_rate_ = kInternalRate;
  std::vector<uint8_t> packet_buffer_;
};

}  // namespace webrtc::voe
