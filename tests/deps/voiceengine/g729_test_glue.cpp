/*
 * Adapts the bcg729 encoder and decoder to the function table through which the voice engine calls
 * G.729. RegisterTestG729 hands the table over; after that the create functions wrap a bcg729
 * channel in an instance, the coding functions use it, and the free functions close the channel
 * before deleting the instance.
 */
#include "tests/deps/voiceengine/g729_test_glue.h"

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include <cstring>

#include "deps/voiceengine/include/g729_codec_slot.h"

struct G729_encinst_t_ {
  bcg729EncoderChannelContextStruct* context;
};
struct G729_decinst_t_ {
  bcg729DecoderChannelContextStruct* context;
};

namespace voice_test {
namespace {

int16_t CreateEnc(G729_encinst_t_** inst) {
  // The 0 turns voice activity detection off, so no frame is shortened or left out and Encode can
  // report a fixed 10 bytes.
  auto* context = initBcg729EncoderChannel(0);
  if (!context) return -1;
  *inst = new G729_encinst_t_{context};
  return 0;
}

int16_t CreateDec(G729_decinst_t_** inst) {
  auto* context = initBcg729DecoderChannel();
  if (!context) return -1;
  *inst = new G729_decinst_t_{context};
  return 0;
}

int16_t FreeEnc(G729_encinst_t_* inst) {
  closeBcg729EncoderChannel(inst->context);
  delete inst;
  return 0;
}

int16_t FreeDec(G729_decinst_t_* inst) {
  closeBcg729DecoderChannel(inst->context);
  delete inst;
  return 0;
}

int16_t EncoderInit(G729_encinst_t_*, int16_t) { return 0; }
int16_t DecoderInit(G729_decinst_t_*) { return 0; }

// Codes one 10 ms frame per call: speech must hold 80 samples, and encoded needs room for 10
// bytes, which is five int16_t. The length argument is not used.
int16_t Encode(G729_encinst_t_* inst, int16_t* speech, int16_t, int16_t* encoded) {
  uint8_t bits[10];
  uint8_t length = 0;
  bcg729Encoder(inst->context, speech, bits, &length);
  memcpy(encoded, bits, sizeof bits);
  return 10;
}

// Fewer than 10 bytes count as a lost frame: bcg729 then gets no bits but the erasure flag, and
// fills the gap from its own state. Either way 80 samples come out. Of a longer input only the
// first 10 bytes are decoded.
int16_t Decode(G729_decinst_t_* inst, int16_t* encoded, int16_t length, int16_t* decoded, int16_t* speech_type) {
  const bool lost = length < 10;
  uint8_t bits[10] = {};
  if (!lost) memcpy(bits, encoded, sizeof bits);
  bcg729Decoder(inst->context, lost ? nullptr : bits, lost ? 0 : 10, lost ? 1 : 0, 0, 0, decoded);
  *speech_type = lost ? 2 : 1;
  return 80;
}

int16_t DecodePlc(G729_decinst_t_*, int16_t*, int16_t) { return 0; }

}  // namespace

void RegisterTestG729() {
  // Static, so that the table is still there after this function returns, since only its address
  // is handed over.
  static const webrtc::G729Functions functions = {CreateEnc,   CreateDec, FreeEnc, FreeDec,  EncoderInit,
                                                  DecoderInit, Encode,    Decode,  DecodePlc};
  webrtc::RegisterG729Functions(&functions);
}

}  // namespace voice_test
