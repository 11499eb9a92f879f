/*
 * Answers the signalling layer's credential requests and registration results for the core. Each
 * handler reaches the core through the op's context, and the registration handlers then look for
 * the account whose registration_op is that op, among the live accounts first and the removed ones
 * after. Credentials carry their own history in AuthInfo: core_auth_requested counts each use and
 * core_auth_works marks them as proven. When known credentials run out of tries, the request is
 * turned into a registration failure, so the account's fields and state change along the same path
 * as for a refused REGISTER.
 */
#include "SipEngine/core/registration_handlers.h"

#include <cstdlib>
#include <string>

#include "SipEngine/core/auth_info.h"
#include "SipEngine/core/call_core.h"
#include "SipEngine/core/proxy_config.h"
#include "SipEngine/sal/engine_log.h"

namespace {

constexpr int MAX_UNCONFIRMED_USES = 3;
constexpr int STATUS_OK = 200;
constexpr int STATUS_FORBIDDEN = 403;

CallCore* core_of(SalOp* op) { return sal_context_get_user_data(sal_op_get_context(op)); }

ProxyConfig* account_in(const bctbx_list_t* list, const SalOp* op) {
  for (const bctbx_list_t* it = list; it; it = it->next) {
    ProxyConfig* account = static_cast<ProxyConfig*>(it->data);
    if (account->registration_op == op) return account;
  }
  return nullptr;
}

// The account whose registration this op is, or none (calls, probes, messages). A removed account
// is still found: the answer to its un-REGISTER comes after the removal.
ProxyConfig* account_of(SalOp* op) {
  CallCore* core = core_of(op);
  if (!core) return nullptr;
  ProxyConfig* account = account_in(core->accounts, op);
  return account ? account : account_in(core->deleted_accounts, op);
}

bool is_removed(ProxyConfig* account) { return bctbx_list_find(account->core->deleted_accounts, account) != nullptr; }

void show_status(CallCore* core, const std::string& text) {
  if (core->callbacks.display_status) core->callbacks.display_status(core, text.c_str());
}

std::string proxy_of(SalOp* op) {
  const char* proxy = sal_op_get_proxy(op);
  return proxy ? proxy : "";
}

// A fresh socket and a new registration of every account.
void retry_registration(CallCore* core, ProxyConfig* account) {
  if (account->registered) proxy_config_unregister(account);
  account->commit = 1;
  core_restart_transports(core);
}

}  // namespace

void core_auth_requested(SalOp* op, const char* realm, const char* username) {
  CallCore* core = core_of(op);
  if (!core) return;
  AuthInfo* info = find_auth_info(core, realm, username);
  engine_message("auth_requested() for realm=%s, username=%s", realm ? realm : "", username ? username : "");
  // Credentials not yet proven go out while use_count is 0, 1 or 2; the fourth request finds 3 and
  // falls through. Once works is set the count no longer matters.
  if (info && (info->works || info->use_count < MAX_UNCONFIRMED_USES)) {
    engine_message("auth_requested(): authenticating realm=%s, username=%s", realm ? realm : "",
                   username ? username : "");
    auth_info_authenticate(op, info, realm);
    info->use_count++;
    return;
  }
  // Only a registration op with known but used-up credentials is reported as failed. With no
  // credentials at all, or for the op of a call, the application is simply asked.
  if (info && account_of(op))
    core_registration_failed(op, SalErrorFailure, SalReasonForbidden, "Authentication failure", STATUS_FORBIDDEN);
  if (core->callbacks.auth_info_requested) core->callbacks.auth_info_requested(core, realm, username);
}

void core_auth_works(SalOp* op, const char* realm, const char* username) {
  CallCore* core = core_of(op);
  AuthInfo* info = core ? find_auth_info(core, realm, username) : nullptr;
  if (!info) return;
  engine_message("%s/%s authentication works.", realm ? realm : "", username ? username : "");
  info->works = 1;
}

void core_registration_ok(SalOp* op, bool registered) {
  ProxyConfig* account = account_of(op);
  if (!account) return;
  // This check comes before any field is written, so a removed account is never marked registered.
  // The answer to an un-REGISTER has registered false and takes the normal path below.
  if (registered && is_removed(account)) {
    // The REGISTER was still on its way when the account was removed: take the binding back.
    engine_message("Registration of a removed account accepted, unregistering it.");
    sal_unregister(op);
    return;
  }
  account->registered = registered;
  // The REGISTER that removed a stale binding went through with the first of this registration.
  if (registered) {
    // free accepts null, so an account without a stale contact needs no test; clearing the pointer
    // keeps the next successful refresh from freeing it again.
    std::free(account->stale_contact);
    account->stale_contact = nullptr;
  }
  account->error_code = STATUS_OK;
  account->failure_kind = FailureNone;
  if (registered) proxy_config_set_state(account, AccountRegistrationOk, "Registration sucessful");
  else proxy_config_set_state(account, AccountRegistrationCleared, "Unregistration done");
  const std::string text = std::string(registered ? "Registration on " : "Unregistration on ") + proxy_of(op) +
                           (registered ? " successful." : " done.");
  show_status(account->core, text);
}

void core_registration_failed(SalOp* op, SalError error, SalReason reason, const char* details, int status) {
  ProxyConfig* account = account_of(op);
  if (!account) {
    engine_warning("Registration failed for unknown proxy config.");
    return;
  }
  CallCore* core = account->core;
  const std::string text = details ? details : "no response timeout";
  show_status(core, "Registration on " + proxy_of(op) + " failed: " + text);
  account->error_code = status;
  account->registered = 0;
  bool retry = false;
  if (error == SalErrorFailure && reason == SalReasonForbidden) {
    account->failure_kind = FailureAuthentication;
  } else if (error == SalErrorNoResponse) {
    // With the network down the account keeps its previous state and no retry starts, though
    // error_code and registered are already updated.
    if (!core->network_reachable) return;
    account->failure_kind = FailureNoAnswer;
    retry = true;
  }
  proxy_config_set_state(account, AccountRegistrationFailed, text.c_str());
  if (is_removed(account)) return;  // a retry would register it again
  // Without a status code, any error is retried while the network is reachable. With one, only a
  // missing response is: a 403 refusal leaves retry false and ends here.
  if (status == 0 ? core->network_reachable : retry) retry_registration(core, account);
}
