#pragma once
// Process-wide scrambling settings of SIP datagrams and RTP payloads.
//
// The facade writes them on the main thread, the SIP stack's hooks write the RTP XOR byte from the
// stack's worker thread, and the UDP transport and the RTP scrambler read them on their own
// threads. Flags and the XOR byte are atomics; the texts are copied out whole under a lock, so a
// reader never sees half of a new key. None of these values is ever logged.
#include <cstddef>
#include <cstdint>

// Key mode for SIP datagrams and for RTP/RTCP payloads: on when value > 0.
void set_sip_key_encryption(int value);
void set_rtp_key_encryption(int value);

// Mask of account-mode RTP scrambling: the low 8 bits of value.
void set_rtp_xor_byte(int value);

// Account mode (SIP and RTP), 0 or 1.
void set_account_encryption(int flag);
int get_account_encryption();

// Account-mode credentials: the user name goes in the clear in front of every datagram, the
// password is the RC4 key. Each at most 128 bytes; the password must not be empty. Returns 0, or
// -1 (stored credentials unchanged) when refused.
int set_account_encryption_credentials(const char* user_name, const char* password);

// Key text of key mode: at most `length` bytes of `key`, up to its NUL. A null or empty key, or one
// longer than 255 bytes, is refused with -1 and the stored key stays as it was; 0 otherwise.
int set_encryption_key(const char* key, int length);

namespace scrambling {

inline constexpr size_t kMaxCredentialLength = 128;
inline constexpr size_t kMaxKeyTextLength = 255;

// A secret copied out of the settings; wiped when it goes out of scope.
struct SecretBytes {
  uint8_t bytes[256];
  size_t length = 0;

  SecretBytes() = default;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes();
  bool empty() const { return length == 0; }
};

struct AccountCredentials {
  SecretBytes user_name;  // not secret on the wire, but kept alike
  SecretBytes password;
};

enum class ScrambleMode { plain, account, key };

bool sip_key_encryption();
bool rtp_key_encryption();
uint8_t rtp_xor_byte();

// Mode of the next SIP datagram: account mode wins over key mode.
ScrambleMode sip_scramble_mode();

// Copies of the current texts (empty when never set).
void copy_account_credentials(AccountCredentials& out);
void copy_key_text(SecretBytes& out);

}  // namespace scrambling
