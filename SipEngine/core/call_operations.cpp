// Placing calls, one at a time, and sending their INVITE with a working contact.
#include "SipEngine/core/call_operations.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "SipEngine/core/call_core.h"
#include "SipEngine/core/enum_lookup.h"
#include "SipEngine/core/friend.h"
#include "SipEngine/core/local_contact.h"
#include "SipEngine/core/proxy_config.h"
#include "SipEngine/core/sip_address.h"
#include "SipEngine/sal/engine_log.h"
#include "platform/foundation/clock.h"

namespace {

// Turns typed text into an address, the address into a call and the call into an INVITE. A
// destination passes through resolve_destination to invite_address_with_params, which refuses it
// while another call exists and otherwise puts the new call into core->calls and
// core->current_call. With ICE the call may then rest until its candidates are in.
// continue_outgoing_call takes it further: it sends an OPTIONS ping if no account serves the
// destination and pinging is on, otherwise start_invite runs at once. After a ping the call stays
// in CallOutgoingInit until the periodic pass over the calls sends the INVITE.
constexpr int kNumberSize = 128;

// Only the first result is used, and it must be parsed before enum_results_free releases the
// strings. A count of zero or less, or a result that does not parse, gives null and a status text.
SIPAddress* resolve_enum(CallCore* core, const char* domain) {
  core_display_status(core, "Looking for telephone number destination...");
  char** results = nullptr;
  const int count = enum_lookup(domain, &results);
  SIPAddress* address = count > 0 ? sip_address_new(results[0]) : nullptr;
  if (count > 0) enum_results_free(results, count);
  if (!address) core_display_status(core, "Could not resolve this number.");
  return address;
}

// The account's identity serves as the template: its domain stays, its display name goes, and the
// normalized number replaces its user. With identity sip:me@host and a number normalized to 1234
// the result is sip:1234@host. Null without a default account or with an identity that does not
// parse.
SIPAddress* resolve_with_default_account(CallCore* core, const char* text) {
  ProxyConfig* account = core->default_account;
  if (!account) return nullptr;
  SIPAddress* address = sip_address_new(account->identity);
  if (!address) return nullptr;
  sip_address_set_display_name(address, nullptr);
  char number[kNumberSize];
  proxy_config_normalize_number(account, text, number, sizeof number);
  sip_address_set_username(address, number);
  return address;
}

SipCall* place_call(CallCore* core, const char* destination, bool auto_answer) {
  CallParams params = create_default_call_parameters(core);
  params.auto_answer_request = auto_answer;
  SIPAddress* address = resolve_destination(core, destination);
  if (!address) return nullptr;
  SipCall* call = invite_address_with_params(core, address, &params);
  // The call was made with a clone of this address, so it is freed here whether or not a call came
  // back.
  sip_address_destroy(address);
  return call;
}

// The account serving the destination's domain; its identity is logged when it is not the default.
ProxyConfig* account_for(CallCore* core, const SIPAddress* address) {
  ProxyConfig* account = core_account_for_domain(core, address);
  if (account && account != core->default_account) {
    engine_message("Overriding default proxy setting for this call:");
    engine_message("The used identity will be %s", account->identity ? account->identity : "");
  }
  return account;
}

void log_too_many_calls() { engine_error("Maximum amount of simultaneous calls reached !"); }

// The ping gets an op of its own, so call->op stays unused for the INVITE. start_time is set anew,
// in seconds, because iterate_call measures the wait for the ping's answer from it.
void start_ping(CallCore* core, SipCall* call, const char* from, const SIPAddress* destination) {
  call->ping_op = sal_op_create(core->sal);
  sal_op_set_user_pointer(call->ping_op, call);
  char* to = sip_address_as_string(destination);
  sal_ping(call->ping_op, from, to);
  osip_free(to);
  call->start_time = platform::clock_now_ms() / 1000;
}

}  // namespace

char* call_contact_on_local_address(CallCore* core, SipCall* call) {
  const char* contact = core_get_contact(core);
  SIPAddress* address = contact ? sip_address_new(contact) : nullptr;
  if (!address) return nullptr;
  sip_address_set_domain(address, call->local_address);
  sip_address_set_port(address, core_get_sip_port(core));
  char* text = sip_address_as_string_uri_only(address);
  sip_address_destroy(address);
  engine_message("Contact has been fixed using local ip to %s", text ? text : "");
  return text;
}

void core_display_status(CallCore* core, const char* text) {
  if (core->callbacks.display_status) core->callbacks.display_status(core, text);
}

void core_display_warning(CallCore* core, const char* text) {
  if (core->callbacks.display_warning) core->callbacks.display_warning(core, text);
}

void core_show(CallCore* core) {
  if (core->callbacks.show) core->callbacks.show(core);
}

// The order of the tests decides. Text that enum_domain_for accepts is settled by the lookup
// alone, even when that fails. Text containing "sip:" must parse as it stands or the user is
// warned. Text with only an @ gets the prefix, so user@host is tried as sip:user@host, and if that
// does not parse it still falls through to the default account, as a bare number does.
SIPAddress* resolve_destination(CallCore* core, const char* text) {
  if (!text) return nullptr;
  char* domain = nullptr;
  if (enum_domain_for(text, &domain) == 1) {
    SIPAddress* address = resolve_enum(core, domain);
    std::free(domain);
    return address;
  }
  if (std::strstr(text, "sip:")) {
    SIPAddress* address = sip_address_new(text);
    if (!address)
      core_display_warning(core, "Could not parse given sip address. A sip url usually looks like sip:user@domain");
    return address;
  }
  if (std::strchr(text, '@')) {
    if (SIPAddress* address = sip_address_new(("sip:" + std::string(text)).c_str())) return address;
  }
  return resolve_with_default_account(core, text);
}

SipCall* core_invite(CallCore* core, const char* destination) { return place_call(core, destination, false); }

SipCall* core_invite_auto_answer(CallCore* core, const char* destination) {
  return place_call(core, destination, true);
}

SipCall* invite_address_with_params(CallCore* core, const SIPAddress* destination, const CallParams* params) {
  if (core->current_call) {
    core_display_warning(core, "Sorry, you have to pause or stop the current call first !");
    return nullptr;
  }
  // Catches a call that is in the list without being the current one, which the check above lets
  // pass.
  if (core->calls) {
    log_too_many_calls();
    core_display_warning(core, "Sorry, we have reached the maximum number of simultaneous calls");
    return nullptr;
  }
  const char* route = core->default_account ? core->default_account->route : nullptr;
  ProxyConfig* account = account_for(core, destination);
  // The caller's identity comes from the account serving the destination, then from the default
  // account, then from the core's own contact.
  const char* identity = account ? account->identity
                                 : (core->default_account ? core->default_account->identity : core_get_contact(core));
  SIPAddress* from = identity ? sip_address_new(identity) : nullptr;
  if (!from) return nullptr;
  // The destination remains the caller's, so the call gets a clone; from is handed over and must
  // not be destroyed here.
  SipCall* call = call_new_outgoing(core, from, sip_address_clone(destination), params);
  sal_op_set_route(call->op, route);
  if (core_add_call(core, call) != 0) {
    engine_warning("we had a problem in adding the call into the invite ... weird");
    call_unref(call);
    return nullptr;
  }
  core->current_call = call;
  call_set_state(call, CallOutgoingInit, "Starting outgoing call");
  // The offer carries the call's ICE candidates: while they are gathered the call waits in its
  // state and core_iterate goes on with it.
  if (params->ice && call_wait_for_ice_candidates(call)) return call;
  return continue_outgoing_call(core, call) ? call : nullptr;
}

bool continue_outgoing_call(CallCore* core, SipCall* call) {
  // A failed ICE setup does not end the call: its ICE part is torn down and the call goes on
  // without it.
  if (call->params.ice && call_init_ice_session(call, true) != 0) {
    engine_message("invite_address_with_params: ice transport init failed!");
    call_stop_and_destroy_ice(call);
  }
  // Looked up again from the logged address, since this also runs from iterate_call, long after
  // the invitation began.
  ProxyConfig* account = core_account_for_domain(core, call->log->to);
  if (!account && core->ping_with_options) {
    char* from = sip_address_as_string(call->log->from);
    start_ping(core, call, from, call->log->to);
    osip_free(from);
    return true;
  }
  // A call whose INVITE could not leave is already gone: the caller must not get it.
  call_ref(call);
  // The failure path of start_invite ends the call, so the reference taken above keeps it valid
  // until start_invite has returned.
  const bool failed = start_invite(core, call, account) < 0;
  call_unref(call);
  return !failed;
}

// The first source that applies wins: the configured NAT address under policy 1, even over a
// contact the op already has; the op's own contact, reported as null; the contact learnt by the
// ping; the one learnt by registration; last, the local address.
char* call_contact_for(CallCore* core, SipCall* call, ProxyConfig* account) {
  if (core->firewall_policy == 1 && core->nat_address) {
    SIPAddress* contact = sip_address_new(core_get_contact(core));
    const char* user = contact ? sip_address_get_username(contact) : nullptr;
    std::string text = "sip:" + std::string(user ? user : "") + "@" + core->nat_address;
    sip_address_destroy(contact);
    return osip_strdup(text.c_str());
  }
  if (sal_op_get_contact(call->op)) return nullptr;
  if (call->ping_op && sal_op_get_contact(call->ping_op)) {
    engine_message("Contact has been fixed using OPTIONS to %s", sal_op_get_contact(call->ping_op));
    return osip_strdup(sal_op_get_contact(call->ping_op));
  }
  if (account && account->registration_op && sal_op_get_contact(account->registration_op)) {
    engine_message("Contact has been fixed using proxy to %s", sal_op_get_contact(account->registration_op));
    return osip_strdup(sal_op_get_contact(account->registration_op));
  }
  return call_contact_on_local_address(core, call);
}

int start_invite(CallCore* core, SipCall* call, ProxyConfig* account) {
  if (char* contact = call_contact_for(core, call, account)) {
    sal_op_set_contact(call->op, contact);
    osip_free(contact);
  }
  call->media_pending = 1;
  // Set before the INVITE, the description travels in it as the offer. With sdp_in_200_ack it is
  // set only after sending, so the INVITE leaves without one.
  if (!core->sdp_in_200_ack) sal_op_set_local_media(call->op, call->local_media);
  char* from = sip_address_as_string(call->log->from);
  char* to = sip_address_as_string(call->log->to);
  const int result = sal_call_invite(call->op, from, to, call->params.auto_answer_request);
  if (core->sdp_in_200_ack) sal_op_set_local_media(call->op, call->local_media);
  const std::string contacting = std::string("Contacting ") + (to ? to : "");
  core_display_status(core, contacting.c_str());
  osip_free(from);
  osip_free(to);
  if (result < 0) {
    core_display_status(core, "Could not call");
    // The streams are stopped, then released, before CallError is announced, because the call may
    // be gone after that state change.
    call_stop_media_streams(call);
    call_release_media_streams(call);
    call->state_arg = 1;
    call_set_state(call, CallError, "Call failed");
  } else {
    call_set_state(call, CallOutgoingProgress, "Outgoing call in progress");
  }
  return result;
}

bool core_can_add_call(CallCore* core) {
  if (!core->calls) return true;
  log_too_many_calls();
  return false;
}

// On refusal the list is untouched and the caller still has to release the call.
int core_add_call(CallCore* core, SipCall* call) {
  if (!core_can_add_call(core)) return -1;
  core->calls = bctbx_list_append(core->calls, call);
  // Friends see us on the phone only for a call that exists, not for an offer we refuse.
  core_notify_all_friends(core, PresenceOnThePhone);
  return 0;
}

void call_drop_final_media(SipCall* call) {
  SalOp* op = call->op;
  if (op && op->result_media) media_description_unref(op->result_media);
  // Cleared after the unref, so that a second drop finds nothing and does not release the
  // description twice.
  if (op) op->result_media = nullptr;
}

void call_refresh_local_media(SipCall* call) {
  call_make_local_media(call);
  sal_op_set_local_media(call->op, call->local_media);
}
