// G.722 at 64 kbit/s (spandsp): 16 kHz audio, two samples per byte.
#include <spandsp.h>

#include "deps/voiceengine/src/audio_codec.h"

namespace webrtc::voe {
namespace {

// Two samples share a byte, so 320 samples (20 ms) need 160 bytes. The coder adapts to the signal,
// so one instance serves one continuous stream.
class G722Encoder : public AudioEncoder {
 public:
  G722Encoder() : state_(g722_encode_init(nullptr, 64000, 0)) {}
  ~G722Encoder() override { g722_encode_free(state_); }
  int Encode(const int16_t* pcm, size_t samples, uint8_t* out, size_t room) override {
    if (!state_ || samples / 2 > room) return -1;
    return g722_encode(state_, out, pcm, static_cast<int>(samples));
  }

 private:
  g722_encode_state_t* state_;
};

class G722Decoder : public AudioDecoder {
 public:
  G722Decoder() : state_(g722_decode_init(nullptr, 64000, 0)) {}
  ~G722Decoder() override { g722_decode_free(state_); }
  bool Decode(const uint8_t* payload, size_t size, std::vector<int16_t>& out) override {
    if (!state_) return false;
    const size_t start = out.size();
    // Sized for the full two samples per byte, then trimmed to what the decoder returned. A result
    // of zero or less adds nothing, and Decode still returns true.
    out.resize(start + 2 * size);
    const int n = g722_decode(state_, out.data() + start, payload, static_cast<int>(size));
    out.resize(start + static_cast<size_t>(n > 0 ? n : 0));
    // The count is taken after trimming, so plc_ gets decoded samples only and none of the spare
    // room.
    plc_.Received(out.data() + start, out.size() - start);
    return true;
  }
  void Conceal(size_t samples, std::vector<int16_t>& out) override { plc_.Conceal(samples, out); }
  // Computed from the size alone, without decoding: 160 bytes count as 320 samples.
  size_t SamplesInPayload(size_t size) const override { return 2 * size; }

 private:
  g722_decode_state_t* state_;
  PacketLossConcealer plc_{16000};
};

}  // namespace

std::unique_ptr<AudioEncoder> CreateG722Encoder() { return std::make_unique<G722Encoder>(); }
std::unique_ptr<AudioDecoder> CreateG722Decoder() { return std::make_unique<G722Decoder>(); }

}  // namespace webrtc::voe
