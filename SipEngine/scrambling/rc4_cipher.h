#pragma once
// RC4 (nettle's ARCFOUR) as the service's scrambling uses it: a fresh key schedule for every
// datagram or packet, so no cipher state carries from one to the next. Enciphering and
// deciphering are the same operation.
#include <cstddef>
#include <cstdint>

namespace scrambling {

// Scrambles `length` bytes in place with the keystream of `key`. Returns false, leaving the data
// untouched, when the key is empty or longer than 256 bytes.
bool rc4_apply(const uint8_t* key, size_t key_length, uint8_t* data, size_t length);

}  // namespace scrambling
