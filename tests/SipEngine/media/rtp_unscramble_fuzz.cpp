// Received RTP and RTCP frames in every mode: no read or write past the packet.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "SipEngine/media/rtp_scrambler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 2048) return 0;
  media::ScrambleParams params;
  params.mode = static_cast<scrambling::ScrambleMode>(data[0] % 3);
  params.xor_byte = data[1];
  static const uint8_t key[] = {'k', 'e', 'y'};
  params.key = key;
  params.key_length = sizeof key;
  // Exactly the received bytes, so the sanitizer sees any read past them.
  std::vector<uint8_t> in(data + 2, data + size);
  std::vector<uint8_t> out(in.size() + 2);
  const int length = static_cast<int>(in.size());
  if (media::unscramble_rtp(params, in.data(), length, out.data()) > length) __builtin_trap();
  if (media::unscramble_rtcp(params, in.data(), length, out.data()) > length) __builtin_trap();
  return 0;
}
