// The G.729 slot: 10 ms frames of 10 bytes through the host's registered functions.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "deps/voiceengine/include/g729_codec_slot.h"
#include "deps/voiceengine/src/audio_codec.h"

namespace webrtc {
namespace {

constexpr size_t kFrameSamples = 80;
constexpr size_t kFrameBytes = 10;

std::mutex g_mutex;  // guards g_functions
G729Functions g_functions{};
bool g_registered = false;

// Hands out a copy made under the lock, so the host's functions are later called without holding
// g_mutex.
bool Functions(G729Functions& out) {
  std::lock_guard lock(g_mutex);
  out = g_functions;
  return g_registered;
}

// Owns inst and frees it through its own copy of the functions. A later RegisterG729Functions
// therefore does not affect a live encoder, but the functions it was made with must stay callable
// until it is destroyed.
class G729Encoder : public voe::AudioEncoder {
 public:
  G729Encoder(const G729Functions& f, G729_encinst_t_* inst) : f_(f), inst_(inst) {}
  ~G729Encoder() override { f_.FreeEnc(inst_); }
  int Encode(const int16_t* pcm, size_t samples, uint8_t* out, size_t room) override {
    // Whole frames only: 160 samples make two frames and need 20 bytes, while 100 samples are
    // refused.
    if (samples % kFrameSamples != 0 || samples / kFrameSamples * kFrameBytes > room) return -1;
    size_t written = 0;
    for (size_t i = 0; i < samples; i += kFrameSamples) {
      int16_t frame[kFrameSamples];
      int16_t encoded[kFrameBytes / 2 + 1];
      // The host's function works on a local copy, so it cannot change the caller's audio.
      std::copy(pcm + i, pcm + i + kFrameSamples, frame);
      const int16_t n = f_.Encode(inst_, frame, static_cast<int16_t>(kFrameSamples), encoded);
      // Any length other than 10 bytes fails the whole call, even if earlier frames were already
      // written to out.
      if (n != static_cast<int16_t>(kFrameBytes)) return -1;
      memcpy(out + written, encoded, kFrameBytes);
      written += kFrameBytes;
    }
    return static_cast<int>(written);
  }

 private:
  G729Functions f_;
  G729_encinst_t_* inst_;
};

class G729Decoder : public voe::AudioDecoder {
 public:
  G729Decoder(const G729Functions& f, G729_decinst_t_* inst) : f_(f), inst_(inst) {}
  ~G729Decoder() override { f_.FreeDec(inst_); }
  bool Decode(const uint8_t* payload, size_t size, std::vector<int16_t>& out) override {
    // Whole 10-byte frames, then a 2-byte silence description (or a short tail) as one lost frame.
    size_t offset = 0;
    // A 22-byte payload gives two decoded frames and one lost frame, 240 samples in all.
    for (; offset + kFrameBytes <= size; offset += kFrameBytes) DecodeFrame(payload + offset, kFrameBytes, out);
    if (offset < size) DecodeFrame(nullptr, 0, out);
    return true;
  }
  void Conceal(size_t samples, std::vector<int16_t>& out) override {
    // Rounds up to whole frames: a request for 100 samples appends 160.
    for (size_t done = 0; done < samples; done += kFrameSamples) DecodeFrame(nullptr, 0, out);
  }
  size_t SamplesInPayload(size_t size) const override {
    // Counts a short tail as a full frame, to agree with Decode: 22 bytes give 240.
    return (size / kFrameBytes + (size % kFrameBytes ? 1 : 0)) * kFrameSamples;
  }

 private:
  // A null frame with size 0 tells the host's decoder that a frame was lost. Whatever it returns,
  // exactly 80 samples are appended, silent ones if its count is wrong, so the timing holds.
  void DecodeFrame(const uint8_t* frame, size_t size, std::vector<int16_t>& out) {
    int16_t bits[kFrameBytes / 2 + 1] = {};
    if (frame) memcpy(bits, frame, size);
    int16_t decoded[kFrameSamples] = {};
    int16_t speech_type = 0;
    const int16_t n = f_.Decode(inst_, bits, static_cast<int16_t>(size), decoded, &speech_type);
    if (n != static_cast<int16_t>(kFrameSamples)) std::fill(decoded, decoded + kFrameSamples, 0);
    out.insert(out.end(), decoded, decoded + kFrameSamples);
  }

  G729Functions f_;
  G729_decinst_t_* inst_;
};

}  // namespace

void RegisterG729Functions(const G729Functions* functions) {
  std::lock_guard lock(g_mutex);
  // Null unregisters: later Create calls return nullptr, while existing codecs go on with their
  // copies.
  g_registered = functions != nullptr;
  g_functions = functions ? *functions : G729Functions{};
}

namespace voe {

std::unique_ptr<AudioEncoder> CreateG729Encoder() {
  G729Functions f;
  G729_encinst_t_* inst = nullptr;
  // Returns nullptr without registered functions or when the host cannot create an instance, so
  // callers have to check.
  if (!Functions(f) || f.CreateEnc(&inst) != 0 || !inst) return nullptr;
  f.EncoderInit(inst, 0);
  return std::make_unique<G729Encoder>(f, inst);
}

std::unique_ptr<AudioDecoder> CreateG729Decoder() {
  G729Functions f;
  G729_decinst_t_* inst = nullptr;
  if (!Functions(f) || f.CreateDec(&inst) != 0 || !inst) return nullptr;
  f.DecoderInit(inst);
  return std::make_unique<G729Decoder>(f, inst);
}

}  // namespace voe
}  // namespace webrtc
