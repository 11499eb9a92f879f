// Arbitrary SIP answers: the address a registrar says it saw is read from the top Via, or refused.
#include <cstddef>
#include <cstdint>

#include "SipEngine/sal/engine_log.h"
#include "SipEngine/sal/sal_received_address.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    parser_init();
    engine_log_set_level_mask(0);
    return true;
  }();
  (void)ready;
  osip_message_t* message = nullptr;
  if (osip_message_init(&message) != 0) return 0;
  if (osip_message_parse(message, reinterpret_cast<const char*>(data), size) == 0) {
    ReceivedAddress seen;
    extract_received_rport(message, &seen);
  }
  osip_message_free(message);
  return 0;
}
