// The core's handler table for the signalling layer. Entries of domains not built yet stay
// empty; the signalling layer fills empty entries with its own placeholder.
#include "SipEngine/core/call_core_domains.h"
#include "SipEngine/core/registration_handlers.h"

const SalCallbacks* core_sal_callbacks() {
  static const SalCallbacks table = [] {
    SalCallbacks callbacks{};
    callbacks.auth_requested = core_auth_requested;
    callbacks.auth_works = core_auth_works;
    callbacks.registration_ok = core_registration_ok;
    callbacks.registration_failed = core_registration_failed;
    return callbacks;
  }();
  return &table;
}
