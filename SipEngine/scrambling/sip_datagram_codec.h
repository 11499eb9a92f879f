#pragma once
// The service's SIP datagram framing, decided afresh for every datagram:
//   account mode: "KS" 00 00 00 01, u16le (T + P + 2), 00, P, user name (P bytes, clear),
//                 SIP text (T bytes) RC4-scrambled with the account password;
//   key mode:     the SIP text RC4-scrambled with the key text, no header;
//   plain:        the SIP text.
// The keep-alive "ping\0" is never framed. Datagrams of at most 5 bytes never reach the stack.
#include <cstddef>
#include <cstdint>

#include "SipEngine/scrambling/scrambling_settings.h"

namespace scrambling {

inline constexpr size_t kSendBufferSize = 2048;
inline constexpr size_t kMaxReceivedDatagram = 4000;
inline constexpr size_t kAccountHeaderSize = 10;
inline constexpr size_t kMaxDummyDatagram = 5;
inline constexpr uint8_t kKeepAliveDatagram[5] = {'p', 'i', 'n', 'g', 0};

// The mode and the secrets one datagram is framed with, read from the settings in one go so that
// a change in the middle of a datagram cannot mix two keys.
struct ScrambleContext {
  ScrambleMode mode = ScrambleMode::plain;
  AccountCredentials credentials;  // account mode only
  SecretBytes key_text;            // key mode only
};
void scramble_context_load(ScrambleContext& context);

// Writes the datagram carrying `text` into `out`. Returns its length, or -1 when it would not fit
// in `capacity` or the mode has no key to scramble with (nothing is sent in the clear then).
int sip_datagram_encode(const ScrambleContext& context, const char* text, size_t text_length,
                        uint8_t* out, size_t capacity);

enum class ReceivedKind {
  message,        // SIP text for the stack
  dummy,          // at most 5 bytes, or an account frame with no text: only logged
  not_framed,     // account mode without the marker: dropped silently
  bad_length,     // account frame whose user name runs past the datagram
  no_key,         // scrambled mode without a key to descramble with
};

struct ReceivedText {
  ReceivedKind kind;
  size_t offset = 0;  // of the SIP text in the datagram (message only)
  size_t length = 0;
};

// Descrambles a received datagram in place and tells where its SIP text lies. Reads no byte past
// `length`; bytes 6 to 8 of an account frame and its user name are not examined.
ReceivedText sip_datagram_decode(const ScrambleContext& context, uint8_t* datagram, size_t length);

}  // namespace scrambling
