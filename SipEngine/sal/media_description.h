// One side of a call's session as the signalling layer writes it to SDP and reads it back.
// Descriptions are shared by reference count: the op, the call and the offer/answer result each
// hold their own reference.
#pragma once

#include <bctoolbox/list.h>
#include <ortp/payloadtype.h>

#include <strings.h>

#include <cstdint>

constexpr int MEDIA_MAX_STREAMS = 3;
constexpr int STREAM_MAX_CANDIDATES = 2;
constexpr int STREAM_MAX_CRYPTO = 4;
constexpr int MEDIA_ADDR_SIZE = 64;  // 63 characters and the NUL
constexpr int MEDIA_USERNAME_SIZE = 64;
constexpr int STREAM_TYPE_OTHER_SIZE = 32;  // 31 characters and the NUL
constexpr int CRYPTO_KEY_SIZE = 41;         // 40 base64 characters (30 key and salt bytes) and the NUL

enum MediaProto : int {
  MEDIA_PROTO_OTHER = 0,
  MEDIA_PROTO_RTP_AVP = 1,
  MEDIA_PROTO_RTP_SAVP = 2,
};

enum StreamType : int {
  STREAM_AUDIO = 0,
  STREAM_VIDEO = 1,
  STREAM_DATA = 2,
  STREAM_OTHER = 3,  // named by StreamDescription::type_other
};

enum StreamDir : int {
  STREAM_SEND_RECV = 0,
  STREAM_SEND_ONLY = 1,
  STREAM_RECV_ONLY = 2,
  STREAM_INACTIVE = 3,
};

enum CryptoSuite : int {
  CRYPTO_SUITE_NONE = 0,  // ends a stream's crypto entries
  AES_CM_128_HMAC_SHA1_80 = 1,
  AES_CM_128_HMAC_SHA1_32 = 2,
  AES_128_NO_AUTH = 3,    // known only to be refused
  NO_CIPHER_SHA1_80 = 4,  // known only to be refused
};

struct StreamCandidate {
  char addr[MEDIA_ADDR_SIZE];  // empty: no candidate
  int port;
};

struct StreamCrypto {
  int tag;
  int suite;  // CryptoSuite
  char key[CRYPTO_KEY_SIZE];
};

// One m= line.
struct StreamDescription {
  int proto;  // MediaProto
  int type;   // StreamType
  char type_other[STREAM_TYPE_OTHER_SIZE];
  char addr[MEDIA_ADDR_SIZE];
  int port;                // 0 rejects the stream
  bctbx_list_t* payloads;  // PayloadType*, owned, in m= order
  int bandwidth;           // kbit/s, 0 = none
  int ptime;               // ms, 0 = none
  // The first is the stream's STUN-mapped address; it replaces addr/port in the m= and c= lines.
  StreamCandidate candidates[STREAM_MAX_CANDIDATES];
  int dir;  // StreamDir
  StreamCrypto crypto[STREAM_MAX_CRYPTO];
  int crypto_local_tag;  // our tag behind crypto[0] of a negotiated stream
};

struct MediaDescription {
  int refcount;
  char addr[MEDIA_ADDR_SIZE];
  char username[MEDIA_USERNAME_SIZE];
  int nstreams;   // 0 to MEDIA_MAX_STREAMS
  int bandwidth;  // session b=AS, kbit/s, 0 = none
  // Kept by the core across re-offers; the SDP text does not carry them.
  int session_id;
  int session_ver;
  StreamDescription streams[MEDIA_MAX_STREAMS];
};

// The RTP payload number of a PayloadType lives in its user data, which payload_type_clone copies.
inline int payload_type_get_number(const PayloadType* pt) {
  return static_cast<int>(reinterpret_cast<intptr_t>(pt->user_data));
}
inline void payload_type_set_number(PayloadType* pt, int number) {
  pt->user_data = reinterpret_cast<void*>(static_cast<intptr_t>(number));
}
// "telephone-event" carries DTMF beside a codec, never a call's media on its own.
inline bool payload_type_is_telephone_event(const PayloadType* pt) {
  return pt->mime_type != nullptr && strcasecmp(pt->mime_type, "telephone-event") == 0;
}

MediaDescription* media_description_new();
void media_description_ref(MediaDescription* md);
// Drops a reference; the last one frees every stream's payloads and the record.
void media_description_unref(MediaDescription* md);
// Addresses, ports, payloads (number, name, rate, channels), bandwidths, ptime and directions;
// candidates, crypto, fmtp and the user name take no part.
bool media_description_equals(const MediaDescription* a, const MediaDescription* b);
// True when no stream has a port other than 0.
bool media_description_empty(const MediaDescription* md);
// True when a stream has dir and every other stream has it or is inactive.
bool media_description_has_dir(const MediaDescription* md, int dir);
void media_description_set_dir(MediaDescription* md, int dir);
// The first stream with both, or null.
StreamDescription* media_description_find_stream(MediaDescription* md, int proto, int type);
const StreamDescription* media_description_find_stream(const MediaDescription* md, int proto, int type);
