#include "SipEngine/scrambling/rc4_cipher.h"

#include <nettle/arcfour.h>
#include <cstring>

namespace scrambling {

bool rc4_apply(const uint8_t* key, size_t key_length, uint8_t* data, size_t length) {
  if (key == nullptr || key_length < ARCFOUR_MIN_KEY_SIZE || key_length > ARCFOUR_MAX_KEY_SIZE)
    return false;
  arcfour_ctx context;
  arcfour_set_key(&context, key_length, key);
  arcfour_crypt(&context, length, data, data);
  explicit_bzero(&context, sizeof context);  // the state would give the key away
  return true;
}

}  // namespace scrambling
