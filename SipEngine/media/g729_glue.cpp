/*
 * Adapts bcg729 channels to the function table of the voice engine's G.729 slot. Once
 * media_register_g729 has installed the table, the engine creates an instance, codes one frame per
 * call and frees it. Each instance owns one bcg729 context, which carries the codec's history from
 * frame to frame, so a stream's frames must go through the same instance in order.
 */
#include "SipEngine/media/g729_glue.h"

#include <cstring>
#include <new>

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include "deps/voiceengine/include/g729_codec_slot.h"

struct G729_encinst_t_ {
  bcg729EncoderChannelContextStruct* context;
};

struct G729_decinst_t_ {
  bcg729DecoderChannelContextStruct* context;
};

namespace {

constexpr int kFrameBytes = 10;
constexpr int kFrameSamples = 80;
constexpr int16_t kSpeechNormal = 1;
constexpr int16_t kSpeechConcealed = 2;

}  // namespace

int16_t WebRtcG729_CreateEnc(G729_encinst_t_** inst) {
  // The 0 turns off voice activity detection, so every frame is coded as full speech and Encode
  // can return a constant 10.
  bcg729EncoderChannelContextStruct* context = initBcg729EncoderChannel(0);
  G729_encinst_t_* made = context ? new (std::nothrow) G729_encinst_t_{context} : nullptr;
  // Covers both failures: a context without its wrapper is closed again, and *inst is left
  // untouched.
  if (!made) {
    if (context) closeBcg729EncoderChannel(context);
    return -1;
  }
  *inst = made;
  return 0;
}

int16_t WebRtcG729_CreateDec(G729_decinst_t_** inst) {
  bcg729DecoderChannelContextStruct* context = initBcg729DecoderChannel();
  G729_decinst_t_* made = context ? new (std::nothrow) G729_decinst_t_{context} : nullptr;
  if (!made) {
    if (context) closeBcg729DecoderChannel(context);
    return -1;
  }
  *inst = made;
  return 0;
}

int16_t WebRtcG729_FreeEnc(G729_encinst_t_* inst) {
  // Null is accepted. The context is closed first, as the wrapper holds the only pointer to it.
  if (inst) closeBcg729EncoderChannel(inst->context);
  delete inst;
  return 0;
}

int16_t WebRtcG729_FreeDec(G729_decinst_t_* inst) {
  if (inst) closeBcg729DecoderChannel(inst->context);
  delete inst;
  return 0;
}

// Create already made a fresh context; calling this later does not reset its history.
int16_t WebRtcG729_EncoderInit(G729_encinst_t_*, int16_t) { return 0; }

int16_t WebRtcG729_DecoderInit(G729_decinst_t_*) { return 0; }

int16_t WebRtcG729_Encode(G729_encinst_t_* inst, int16_t* speechIn, int16_t, int16_t* encoded) {
  uint8_t frame[kFrameBytes] = {};
  uint8_t written = 0;
  bcg729Encoder(inst->context, speechIn, frame, &written);
  std::memcpy(encoded, frame, sizeof frame);
  return kFrameBytes;
}

int16_t WebRtcG729_Decode(G729_decinst_t_* inst, int16_t* encoded, int16_t len, int16_t* decoded,
                          int16_t* speechType) {
  uint8_t frame[kFrameBytes] = {};
  const bool lost = !encoded || len < kFrameBytes;
  if (!lost) std::memcpy(frame, encoded, sizeof frame);
  // With the erasure flag set, the decoder extrapolates the frame from its history. The two zeros
  // rule out a silence-description frame and an RFC 3389 payload.
  bcg729Decoder(inst->context, lost ? nullptr : frame, lost ? 0 : kFrameBytes, lost ? 1 : 0, 0, 0, decoded);
  *speechType = lost ? kSpeechConcealed : kSpeechNormal;
  return kFrameSamples;
}

int16_t WebRtcG729_DecodePlc(G729_decinst_t_*, int16_t*, int16_t) { return 0; }

void media_register_g729() {
  // Static, so the table is still there after this function has handed out its address.
  static const webrtc::G729Functions functions = {
      WebRtcG729_CreateEnc,   WebRtcG729_CreateDec,   WebRtcG729_FreeEnc,
      WebRtcG729_FreeDec,     WebRtcG729_EncoderInit, WebRtcG729_DecoderInit,
      WebRtcG729_Encode,      WebRtcG729_Decode,      WebRtcG729_DecodePlc};
  webrtc::RegisterG729Functions(&functions);
}
