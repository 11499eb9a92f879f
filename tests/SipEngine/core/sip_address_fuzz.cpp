// Arbitrary address texts (identities, contacts, dialled destinations): parsed or refused, and a
// parsed one prints and compares without fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "SipEngine/core/sip_address.h"
#include "SipEngine/sal/engine_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine_log_set_level_mask(0);
  const std::string text(reinterpret_cast<const char*>(data), size);
  SIPAddress* address = sip_address_new(text.c_str());
  if (!address) return 0;
  osip_free(sip_address_as_string(address));
  osip_free(sip_address_as_string_uri_only(address));
  SIPAddress* copy = sip_address_clone(address);
  sip_address_weak_equal(address, copy);
  sip_address_clean(copy);
  sip_address_set_port(copy, 5070);
  osip_free(sip_address_as_string(copy));
  sip_address_destroy(copy);
  sip_address_destroy(address);
  return 0;
}
