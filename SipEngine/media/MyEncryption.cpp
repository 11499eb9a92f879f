#include "SipEngine/media/MyEncryption.h"

#include "SipEngine/media/rtp_scrambler.h"
#include "SipEngine/scrambling/scrambling_settings.h"

namespace {

using Scrambler = int (*)(const media::ScrambleParams&, const uint8_t*, int, uint8_t*);

// Account mode wins over key mode; the key is copied only when key mode needs it.
void run(Scrambler scrambler, const unsigned char* in, unsigned char* out, int bytes_in, int* bytes_out) {
  media::ScrambleParams params;
  scrambling::SecretBytes key;
  if (get_account_encryption()) {
    params.mode = scrambling::ScrambleMode::account;
    params.xor_byte = scrambling::rtp_xor_byte();
  } else if (scrambling::rtp_key_encryption()) {
    params.mode = scrambling::ScrambleMode::key;
    scrambling::copy_key_text(key);
    params.key = key.bytes;
    params.key_length = key.length;
  }
  *bytes_out = scrambler(params, in, bytes_in, out);
}

}  // namespace

void MyEncryption::encrypt(int, unsigned char* in_data, unsigned char* out_data, int bytes_in, int* bytes_out) {
  run(media::scramble_packet, in_data, out_data, bytes_in, bytes_out);
}

void MyEncryption::decrypt(int, unsigned char* in_data, unsigned char* out_data, int bytes_in, int* bytes_out) {
  run(media::unscramble_rtp, in_data, out_data, bytes_in, bytes_out);
}

void MyEncryption::encrypt_rtcp(int, unsigned char* in_data, unsigned char* out_data, int bytes_in,
                                int* bytes_out) {
  run(media::scramble_packet, in_data, out_data, bytes_in, bytes_out);
}

void MyEncryption::decrypt_rtcp(int, unsigned char* in_data, unsigned char* out_data, int bytes_in,
                                int* bytes_out) {
  // In account mode a 52-byte sender report has length field 12, so (52 - 28) / 24 gives one
  // report block and a first byte of 0x81.
  run(media::unscramble_rtcp, in_data, out_data, bytes_in, bytes_out);
}
