// PUBLISH with its SIP-ETag. Not built yet: every call refuses.
#include "exosip_internal.h"

namespace exosip {

void publications_free_all() {}

}  // namespace exosip

extern "C" {

int eXosip_build_publish(osip_message_t** message, const char*, const char*, const char*, const char*,
                         const char*, const char*, const char*) {
  if (message != nullptr) *message = nullptr;
  return OSIP_UNDEFINED_ERROR;
}

int eXosip_publish(osip_message_t* message, const char*) {
  osip_message_free(message);
  return OSIP_UNDEFINED_ERROR;
}

}  // extern "C"
