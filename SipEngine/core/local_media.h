#pragma once
// The media description a call offers or answers with, built from the enabled codecs.
#include "SipEngine/sal/media_description.h"

struct CallCore;

// What a call contributes to its local description.
struct LocalMediaParams {
  const char* local_address = "";  // the call's local address
  const char* username = "";       // user name of the core's identity
  unsigned media_flags = 0;        // MediaKind bits; 0 = audio only
  int audio_port = 0;
  int video_port = 0;
  int data_port = 0;
  bool srtp = false;              // RTP/SAVP streams with fresh keys
  bool ice = false;               // offer only the codecs ICE calls carry
  int bandwidth_limit_kbits = 0;  // the call's own limit; 0 = none
};

// A new description (reference count 1) with the two session numbers; the SDP text carries
// neither of them.
MediaDescription* make_local_media_description(CallCore* core, const LocalMediaParams* params, int version, int id);

// count random bytes as base64 into out (CRYPTO_KEY_SIZE bytes): at most 40 characters and a NUL.
// 1, or 0 with the error "Failed to b64 encode key" when nothing could be encoded.
int random_key_text(int count, char* out);
