// G.711 mu-law and A-law (spandsp).
#include <spandsp.h>

#include "deps/voiceengine/src/audio_codec.h"

namespace webrtc::voe {
namespace {

// Each sample becomes one byte, so 160 samples (20 ms at 8 kHz) need 160 bytes of room.
class G711Encoder : public AudioEncoder {
 public:
  explicit G711Encoder(bool ulaw) : state_(g711_init(nullptr, ulaw ? G711_ULAW : G711_ALAW)) {}
  ~G711Encoder() override { g711_free(state_); }
  int Encode(const int16_t* pcm, size_t samples, uint8_t* out, size_t room) override {
    // A failed g711_init leaves state_ null, which shows up here as -1 and in the decoder as
    // false.
    if (!state_ || samples > room) return -1;
    return g711_encode(state_, out, pcm, static_cast<int>(samples));
  }

 private:
  g711_state_t* state_;
};

class G711Decoder : public AudioDecoder {
 public:
  explicit G711Decoder(bool ulaw) : state_(g711_init(nullptr, ulaw ? G711_ULAW : G711_ALAW)) {}
  ~G711Decoder() override { g711_free(state_); }
  bool Decode(const uint8_t* payload, size_t size, std::vector<int16_t>& out) override {
    if (!state_) return false;
    const size_t start = out.size();
    // Grown before data() is taken, because resizing may move the storage. Samples already in out
    // are kept and the new ones follow them.
    out.resize(start + size);
    g711_decode(state_, out.data() + start, payload, static_cast<int>(size));
    // Passes on just the new samples, through the same plc_ that Conceal uses, so packets and gaps
    // have to arrive in playing order.
    plc_.Received(out.data() + start, size);
    return true;
  }
  void Conceal(size_t samples, std::vector<int16_t>& out) override { plc_.Conceal(samples, out); }
  size_t SamplesInPayload(size_t size) const override { return size; }

 private:
  g711_state_t* state_;
  PacketLossConcealer plc_{8000};
};

}  // namespace

std::unique_ptr<AudioEncoder> CreateG711Encoder(bool ulaw) { return std::make_unique<G711Encoder>(ulaw); }
std::unique_ptr<AudioDecoder> CreateG711Decoder(bool ulaw) { return std::make_unique<G711Decoder>(ulaw); }

}  // namespace webrtc::voe
