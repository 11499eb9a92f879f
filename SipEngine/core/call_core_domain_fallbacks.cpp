// What the core's creation, iterate and destruction get from a domain that is not built yet:
// the behaviour of an empty domain (no accounts, no calls, no codecs, no friends). Each domain
// file that defines one of these removes it from here.
#include "SipEngine/core/call_core.h"
#include "SipEngine/core/call_core_domains.h"

