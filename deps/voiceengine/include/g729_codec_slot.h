#pragma once
// The G.729 codec slot. The engine carries no G.729 coder of its own: the host's glue fills this
// table with its WebRtcG729_* functions before calls start. Each Encode takes one 10 ms frame
// (80 samples at 8 kHz) and writes 10 bytes; each Decode takes one 10-byte frame (shorter counts
// as lost and is concealed) and writes 80 samples. Until a table is registered, G.729 cannot be
// chosen as a send codec and G.729 packets play as silence.
#include <cstdint>

struct G729_encinst_t_;
struct G729_decinst_t_;

namespace webrtc {

struct G729Functions {
  int16_t (*CreateEnc)(G729_encinst_t_** inst);
  int16_t (*CreateDec)(G729_decinst_t_** inst);
  int16_t (*FreeEnc)(G729_encinst_t_* inst);
  int16_t (*FreeDec)(G729_decinst_t_* inst);
  int16_t (*EncoderInit)(G729_encinst_t_* inst, int16_t mode);
  int16_t (*DecoderInit)(G729_decinst_t_* inst);
  int16_t (*Encode)(G729_encinst_t_* inst, int16_t* speechIn, int16_t len, int16_t* encoded);
  int16_t (*Decode)(G729_decinst_t_* inst, int16_t* encoded, int16_t len, int16_t* decoded, int16_t* speechType);
  int16_t (*DecodePlc)(G729_decinst_t_* inst, int16_t* decoded, int16_t noOfLostFrames);
};

// Copies the table (null clears it). Call before creating channels that use G.729.
void RegisterG729Functions(const G729Functions* functions);

}  // namespace webrtc
