#include "SipEngine/scrambling/scrambling_settings.h"

#include <atomic>
#include <cstring>
#include <mutex>


namespace scrambling {
namespace {

struct Settings {
  std::atomic<bool> sip_key{false};
  std::atomic<bool> rtp_key{false};
  std::atomic<uint8_t> rtp_xor{0};
  std::atomic<int> account{0};

  std::mutex texts_lock;  // guards the three texts below, which are replaced whole
  AccountCredentials credentials;
  SecretBytes key_text;
};

Settings& settings() {
  static Settings instance;
  return instance;
}

void store(SecretBytes& field, const char* text, size_t length) {
  explicit_bzero(field.bytes, sizeof field.bytes);
  std::memcpy(field.bytes, text, length);
  field.length = length;
}

void copy(const SecretBytes& from, SecretBytes& to) {
  explicit_bzero(to.bytes, sizeof to.bytes);
  std::memcpy(to.bytes, from.bytes, from.length);
  to.length = from.length;
}

}  // namespace

SecretBytes::~SecretBytes() { explicit_bzero(bytes, sizeof bytes); }

bool sip_key_encryption() { return settings().sip_key.load(std::memory_order_relaxed); }
bool rtp_key_encryption() { return settings().rtp_key.load(std::memory_order_relaxed); }
uint8_t rtp_xor_byte() { return settings().rtp_xor.load(std::memory_order_relaxed); }

ScrambleMode sip_scramble_mode() {
  if (get_account_encryption()) return ScrambleMode::account;
  if (sip_key_encryption()) return ScrambleMode::key;
  return ScrambleMode::plain;
}

void copy_account_credentials(AccountCredentials& out) {
  std::lock_guard<std::mutex> hold(settings().texts_lock);
  copy(settings().credentials.user_name, out.user_name);
  copy(settings().credentials.password, out.password);
}

void copy_key_text(SecretBytes& out) {
  std::lock_guard<std::mutex> hold(settings().texts_lock);
  copy(settings().key_text, out);
}

}  // namespace scrambling

using scrambling::settings;

void set_sip_key_encryption(int value) { settings().sip_key.store(value > 0); }
void set_rtp_key_encryption(int value) { settings().rtp_key.store(value > 0); }
void set_rtp_xor_byte(int value) { settings().rtp_xor.store(static_cast<uint8_t>(value & 0xFF)); }
void set_account_encryption(int flag) { settings().account.store(flag); }
int get_account_encryption() { return settings().account.load(); }

int set_account_encryption_credentials(const char* user_name, const char* password) {
  if (user_name == nullptr || password == nullptr) return -1;
  const size_t user_length = std::strlen(user_name);
  const size_t password_length = std::strlen(password);
  // RC4 needs a key byte, and the frame carries the user name's length in one byte.
  if (password_length == 0 || password_length > scrambling::kMaxCredentialLength ||
      user_length > scrambling::kMaxCredentialLength)
    return -1;
  std::lock_guard<std::mutex> hold(settings().texts_lock);
  scrambling::store(settings().credentials.user_name, user_name, user_length);
  scrambling::store(settings().credentials.password, password, password_length);
  return 0;
}

int set_encryption_key(const char* key, int length) {
  if (key == nullptr || length <= 0) return -1;
  const size_t key_length = strnlen(key, static_cast<size_t>(length));
  if (key_length == 0 || key_length > scrambling::kMaxKeyTextLength) return -1;
  std::lock_guard<std::mutex> hold(settings().texts_lock);
  scrambling::store(settings().key_text, key, key_length);
  return 0;
}
