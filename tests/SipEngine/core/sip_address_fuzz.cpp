// Arbitrary address texts (identities, contacts, dialled destinations): parsed or refused, and a
// parsed one prints and compares without fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "SipEngine/core/sip_address.h"
#include "SipEngine/sal/engine_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine_log_set_level_mask(0);
  const std::string input(reinterpret_cast<const char*>(data), size);
  SIPAddress* address = sip_address_new(input.c_str());
  if (!address) return 0;
  char* text = sip_address_as_string(address);
  osip_free(text);  // a macro: never give it a call
  text = sip_address_as_string_uri_only(address);
  osip_free(text);
  SIPAddress* copy = sip_address_clone(address);
  sip_address_weak_equal(address, copy);
  sip_address_clean(copy);
  sip_address_set_port(copy, 5070);
  text = sip_address_as_string(copy);
  osip_free(text);
  sip_address_destroy(copy);
  sip_address_destroy(address);
  return 0;
}
