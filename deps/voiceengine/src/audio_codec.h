#pragma once
// The engine's codec list and the coders behind its audio entries.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "deps/voiceengine/include/common_types.h"


namespace webrtc::voe {

enum class CodecKind { kAudio, kComfortNoise, kTelephoneEvent, kRed };

struct CodecSpec {
  CodecInst inst;
  int rtp_clock;  // RTP timestamp rate; 8000 for G.722 although it samples at 16000
  CodecKind kind;
};

const std::vector<CodecSpec>& CodecList();
const CodecSpec* FindCodecByPayloadType(int payload_type);
// Same name (any case), frequency and channel count.
const CodecSpec* FindCodec(const CodecInst& codec);
const CodecSpec* FindCodecByKind(CodecKind kind);

class AudioEncoder {
 public:
  virtual ~AudioEncoder() = default;
  // Encodes one packet of pacsize samples; returns the payload size or -1.
  virtual int Encode(const int16_t* pcm, size_t samples, uint8_t* out, size_t room) = 0;
};

class AudioDecoder {
 public:
  virtual ~AudioDecoder() = default;
  // Appends the decoded samples; false for a payload the coder cannot take.
  virtual bool Decode(const uint8_t* payload, size_t size, std::vector<int16_t>& out) = 0;
  // Appends samples that stand in for lost audio.
  virtual void Conceal(size_t samples, std::vector<int16_t>& out) = 0;
  // Samples (at the codec's rate) in a payload of this size.
  virtual size_t SamplesInPayload(size_t size) const = 0;
};

// Null when the codec cannot be made (G.729 without its functions).
std::unique_ptr<AudioEncoder> CreateEncoder(const CodecSpec& spec);
std::unique_ptr<AudioDecoder> CreateDecoder(const CodecSpec& spec);

// Per-codec factories.
std::unique_ptr<AudioEncoder> CreateG711Encoder(bool ulaw);
std::unique_ptr<AudioDecoder> CreateG711Decoder(bool ulaw);
std::unique_ptr<AudioEncoder> CreateG722Encoder();
std::unique_ptr<AudioDecoder> CreateG722Decoder();
std::unique_ptr<AudioEncoder> CreateL16Encoder();
std::unique_ptr<AudioDecoder> CreateL16Decoder();
std::unique_ptr<AudioEncoder> CreateG729Encoder();
std::unique_ptr<AudioDecoder> CreateG729Decoder();

// Loss concealment for coders without their own: repeats the last pitch period of what was
// heard, fading out over a few tens of milliseconds, and fades back in on the next good audio.
class PacketLossConcealer {
 public:
  explicit PacketLossConcealer(int rate);
  // Good audio, in place (it may be faded in after a loss).
  void Received(int16_t* samples, size_t count);
  void Conceal(size_t samples, std::vector<int16_t>& out);

 private:
  size_t FindPeriod() const;

  const size_t history_size_;
  const size_t min_period_, max_period_;
  std::vector<int16_t> history_;  // the newest samples heard or made, oldest first
  size_t lost_samples_ = 0;       // made since the last good audio
  size_t period_ = 0;
  size_t position_ = 0;
};

}  // namespace webrtc::voe
