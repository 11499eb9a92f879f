// The core's handler table for the signalling layer. Entries of domains not built yet stay
// empty; the signalling layer fills empty entries with its own placeholder.
#include "SipEngine/core/call_core_domains.h"
#include "SipEngine/core/call_handlers.h"
#include "SipEngine/core/registration_handlers.h"

const SalCallbacks* core_sal_callbacks() {
  static const SalCallbacks table = [] {
    SalCallbacks callbacks{};
    callbacks.call_received = core_call_received;
    callbacks.call_ringing = core_call_ringing;
    callbacks.call_accepted = core_call_accepted;
    callbacks.ack_received = core_ack_received;
    callbacks.reinvite_received = core_reinvite_received;
    callbacks.call_terminated = core_call_terminated;
    callbacks.call_failed = core_call_failed;
    callbacks.auth_requested = core_auth_requested;
    callbacks.auth_works = core_auth_works;
    callbacks.registration_ok = core_registration_ok;
    callbacks.registration_failed = core_registration_failed;
    callbacks.picture_update_requested = core_picture_update_requested;
    callbacks.info_dtmf_received = core_info_dtmf_received;
    callbacks.transfer_requested = core_transfer_requested;
    callbacks.notify_received = core_notify_received;
    callbacks.wakeup_received = core_wakeup_received;
    callbacks.ping_answered = core_ping_answered;
    return callbacks;
  }();
  return &table;
}
