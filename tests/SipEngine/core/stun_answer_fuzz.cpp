// Arbitrary datagrams on a STUN test socket: parsing never reads past them.
#include <cstddef>
#include <cstdint>

#include "SipEngine/core/stun_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StunBindingAnswer answer;
  stun_parse_binding_answer(data, size, &answer);
  return 0;
}
