// Arbitrary wrapped-text bodies from peers: read as fragments or refused, and what is read can
// be queried without fault, as the chat room does.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "SipEngine/core/chat_fragment.h"
#include "SipEngine/sal/engine_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine_log_set_level_mask(0);
  static const int parser_ready = parser_init();  // the SIP stack does it in the engine
  (void)parser_ready;
  const std::string input(reinterpret_cast<const char*>(data), size);
  ChatFragment fragment(input.c_str());
  if (!fragment.parsed()) return 0;
  // Read everything the chat room reads; the sanitizers watch each access.
  size_t length = std::strlen(fragment.from()) + std::strlen(fragment.to());
  for (const char* name : {"Message-ID", "Content-Notify", "Receipt-Request", "Content-Disposition"})
    if (const char* value = fragment.header(name)) length += std::strlen(value);
  if (fragment.body()) length += std::strlen(fragment.body());
  return length == 0 ? -1 : 0;  // a parsed fragment has From and To
}
