// What the core's creation, iterate and destruction get from a domain that is not built yet:
// the behaviour of an empty domain (no accounts, no calls, no codecs, no friends). Each domain
// file that defines one of these removes it from here.
#include "SipEngine/core/call_core.h"
#include "SipEngine/core/call_core_domains.h"

void core_apply_pending_friends(CallCore*) {}
void core_iterate_buddy_lookups(CallCore*) {}
void core_close_friends(CallCore*) {}
void core_free_friends(CallCore*) {}
void core_free_chat_rooms(CallCore*) {}
void sip_setup_registry_init() {}
void sip_setup_registry_uninit() {}

