#pragma once
// The voice engine's G.729 codec slot over bcg729 (G.729 Annex A). One call codes one 10 ms frame:
// 80 samples at 8 kHz to 10 bytes and back.
#include <cstdint>

struct G729_encinst_t_;
struct G729_decinst_t_;

int16_t WebRtcG729_CreateEnc(G729_encinst_t_** inst);
int16_t WebRtcG729_CreateDec(G729_decinst_t_** inst);
int16_t WebRtcG729_FreeEnc(G729_encinst_t_* inst);
int16_t WebRtcG729_FreeDec(G729_decinst_t_* inst);
// The DTX mode is ignored: no silence-description frames are made.
int16_t WebRtcG729_EncoderInit(G729_encinst_t_* inst, int16_t mode);
int16_t WebRtcG729_DecoderInit(G729_decinst_t_* inst);
// One frame of 80 samples (len is not read); returns 10, the bytes written.
int16_t WebRtcG729_Encode(G729_encinst_t_* inst, int16_t* speechIn, int16_t len, int16_t* encoded);
// The first 10 bytes as one frame; a shorter payload (lost frame, 2-byte silence description) is
// concealed with speech type 2. Returns 80, the samples written.
int16_t WebRtcG729_Decode(G729_decinst_t_* inst, int16_t* encoded, int16_t len, int16_t* decoded,
                          int16_t* speechType);
// Produces no concealment samples: 0.
int16_t WebRtcG729_DecodePlc(G729_decinst_t_* inst, int16_t* decoded, int16_t noOfLostFrames);

// Fills the voice engine's G.729 slot with the functions above (once per process is enough).
void media_register_g729();
