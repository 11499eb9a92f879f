/*
 * Parses a text as a SIP header block with osip and keeps the result whole or not at all: a failed
 * step in the constructor frees everything through the same release the destructor uses.
 */
#include "SipEngine/core/chat_fragment.h"

#include <cstdlib>
#include <cstring>

ChatFragment::ChatFragment(const char* text) {
  if (osip_message_init(&message_) != 0) {
    message_ = nullptr;
    return;
  }
  if (osip_message_parse_sipfrag(message_, text, std::strlen(text)) != 0 || !osip_message_get_from(message_) ||
      !osip_message_get_to(message_) || osip_from_to_str(osip_message_get_from(message_), &from_) != 0 ||
      osip_to_to_str(osip_message_get_to(message_), &to_) != 0) {
    release();
    return;
  }
  osip_body_t* part = nullptr;
  if (osip_message_get_body(message_, 0, &part) == 0 && part && part->body) body_ = part->body;
}

ChatFragment::~ChatFragment() { release(); }

const char* ChatFragment::header(const char* name) const {
  osip_header_t* found = nullptr;
  if (message_) osip_message_header_get_byname(message_, name, 0, &found);
  return found ? found->hvalue : nullptr;
}

void ChatFragment::release() {
  if (message_) osip_message_free(message_);
  message_ = nullptr;
  osip_free(from_);
  osip_free(to_);
  from_ = to_ = nullptr;
  // The body points into the message freed above, so it is cleared and not freed itself.
  body_ = nullptr;
}
