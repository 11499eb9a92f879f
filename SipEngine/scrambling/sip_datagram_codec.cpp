#include "SipEngine/scrambling/sip_datagram_codec.h"

#include <cstring>

#include "SipEngine/scrambling/rc4_cipher.h"

namespace scrambling {
namespace {

constexpr uint8_t kAccountMarker[6] = {0x4B, 0x53, 0x00, 0x00, 0x00, 0x01};

int encode_account(const AccountCredentials& credentials, const char* text, size_t text_length,
                   uint8_t* out, size_t capacity) {
  const size_t prefix_length = credentials.user_name.length;
  const size_t total = kAccountHeaderSize + prefix_length + text_length;
  if (credentials.password.empty() || total > capacity) return -1;
  const size_t counted = text_length + prefix_length + 2;  // bytes after the length field
  std::memcpy(out, kAccountMarker, sizeof kAccountMarker);
  out[6] = static_cast<uint8_t>(counted & 0xFF);
  out[7] = static_cast<uint8_t>((counted >> 8) & 0xFF);
  out[8] = 0x00;
  out[9] = static_cast<uint8_t>(prefix_length);
  std::memcpy(out + kAccountHeaderSize, credentials.user_name.bytes, prefix_length);
  uint8_t* body = out + kAccountHeaderSize + prefix_length;
  std::memcpy(body, text, text_length);
  rc4_apply(credentials.password.bytes, credentials.password.length, body, text_length);
  return static_cast<int>(total);
}

int encode_key(const SecretBytes& key_text, const char* text, size_t text_length, uint8_t* out,
               size_t capacity) {
  if (key_text.empty() || text_length > capacity) return -1;
  std::memcpy(out, text, text_length);
  rc4_apply(key_text.bytes, key_text.length, out, text_length);
  return static_cast<int>(text_length);
}

ReceivedText decode_account(const AccountCredentials& credentials, uint8_t* datagram, size_t length) {
  if (length < kAccountHeaderSize || std::memcmp(datagram, kAccountMarker, sizeof kAccountMarker) != 0)
    return {ReceivedKind::not_framed};
  const size_t prefix_length = datagram[9];
  if (kAccountHeaderSize + prefix_length > length) return {ReceivedKind::bad_length};
  if (credentials.password.empty()) return {ReceivedKind::no_key};
  const size_t offset = kAccountHeaderSize + prefix_length;
  const size_t text_length = length - offset;
  if (text_length == 0) return {ReceivedKind::dummy};
  rc4_apply(credentials.password.bytes, credentials.password.length, datagram + offset, text_length);
  return {ReceivedKind::message, offset, text_length};
}

}  // namespace

void scramble_context_load(ScrambleContext& context) {
  context.mode = sip_scramble_mode();
  if (context.mode == ScrambleMode::account) copy_account_credentials(context.credentials);
  if (context.mode == ScrambleMode::key) copy_key_text(context.key_text);
}

int sip_datagram_encode(const ScrambleContext& context, const char* text, size_t text_length,
                        uint8_t* out, size_t capacity) {
  switch (context.mode) {
    case ScrambleMode::account:
      return encode_account(context.credentials, text, text_length, out, capacity);
    case ScrambleMode::key:
      return encode_key(context.key_text, text, text_length, out, capacity);
    case ScrambleMode::plain:
      break;
  }
  if (text_length > capacity) return -1;
  std::memcpy(out, text, text_length);
  return static_cast<int>(text_length);
}

ReceivedText sip_datagram_decode(const ScrambleContext& context, uint8_t* datagram, size_t length) {
  if (context.mode == ScrambleMode::account)
    return decode_account(context.credentials, datagram, length);
  if (length <= kMaxDummyDatagram) return {ReceivedKind::dummy};
  if (context.mode == ScrambleMode::key) {
    if (context.key_text.empty()) return {ReceivedKind::no_key};
    rc4_apply(context.key_text.bytes, context.key_text.length, datagram, length);
  }
  return {ReceivedKind::message, 0, length};
}

}  // namespace scrambling
