// Linear 16-bit PCM in network byte order (RFC 3551 L16).
#include "deps/voiceengine/src/audio_codec.h"
#include "deps/voiceengine/src/rtp_header.h"

namespace webrtc::voe {
namespace {

// Each sample takes two bytes, so 160 samples need 320 bytes of room. There is no state between
// calls.
class L16Encoder : public AudioEncoder {
 public:
  int Encode(const int16_t* pcm, size_t samples, uint8_t* out, size_t room) override {
    if (2 * samples > room) return -1;
    for (size_t i = 0; i < samples; ++i) WriteU16(out + 2 * i, static_cast<uint16_t>(pcm[i]));
    return static_cast<int>(2 * samples);
  }
};

class L16Decoder : public AudioDecoder {
 public:
  bool Decode(const uint8_t* payload, size_t size, std::vector<int16_t>& out) override {
    const size_t start = out.size();
    // An odd last byte is ignored: 321 bytes give 160 samples, the same count that
    // SamplesInPayload returns.
    for (size_t i = 0; i + 1 < size; i += 2) out.push_back(static_cast<int16_t>(ReadU16(payload + i)));
    // start marks where this packet's samples begin, so audio already waiting in out is not passed
    // to plc_ again.
    plc_.Received(out.data() + start, out.size() - start);
    return true;
  }
  void Conceal(size_t samples, std::vector<int16_t>& out) override { plc_.Conceal(samples, out); }
  size_t SamplesInPayload(size_t size) const override { return size / 2; }

 private:
  PacketLossConcealer plc_{16000};
};

}  // namespace

std::unique_ptr<AudioEncoder> CreateL16Encoder() { return std::make_unique<L16Encoder>(); }
std::unique_ptr<AudioDecoder> CreateL16Decoder() { return std::make_unique<L16Decoder>(); }

}  // namespace webrtc::voe
