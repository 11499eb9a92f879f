// Registration work of the accounts: the per-iterate update, refresh, removal, and the core's
// account list.
#include <cstdlib>
#include <cstring>
#include <string>

#include "SipEngine/core/call_core.h"
#include "SipEngine/core/call_core_domains.h"
#include "SipEngine/core/local_contact.h"
#include "SipEngine/core/network_utils.h"
#include "SipEngine/core/proxy_config.h"
#include "SipEngine/core/sip_address.h"
#include "SipEngine/core/sip_setup.h"
#include "SipEngine/sal/engine_log.h"
#include "SipEngine/sal/sal_register.h"
#include "platform/foundation/clock.h"

namespace {

constexpr int64_t DELETED_ACCOUNT_LIFETIME_MS = 11000;  // freed when removed more than 10 s ago
constexpr int ERROR_SEND_FAILED = 500;
constexpr int ERROR_NETWORK_UNREACHABLE = -1;

bool in_list(const bctbx_list_t* list, const void* item) {
  for (const bctbx_list_t* it = list; it; it = it->next)
    if (it->data == item) return true;
  return false;
}

void replace_text(char** field, const char* text) {
  std::free(*field);
  *field = text ? strdup(text) : nullptr;
}

// The stale binding to remove along with registering contact; none when there is none or when
// the new registration refreshes that very binding.
const char* binding_to_remove(ProxyConfig* account, const char* contact) {
  if (account->stale_contact && contact && std::strcmp(account->stale_contact, contact) == 0)
    replace_text(&account->stale_contact, nullptr);
  return account->stale_contact;
}

void send_register(CallCore* core, ProxyConfig* account) {
  proxy_config_drop_registration(account);
  account->registration_op = sal_op_create(core->sal);
  sal_op_set_user_pointer(account->registration_op, account);
  char* contact = proxy_config_registration_contact(core, account);
  if (contact) sal_op_set_contact(account->registration_op, contact);
  const char* stale = binding_to_remove(account, contact);
  osip_free(contact);
  if (stale) engine_message("Removing the binding of the old contact %s", stale);
  if (sal_register_replacing(account->registration_op, account->server, account->identity,
                             static_cast<int>(account->expires), stale) < 0) {
    // Nothing is on its way: drop the op so nothing waits for an answer that cannot come.
    proxy_config_drop_registration(account);
    account->error_code = ERROR_SEND_FAILED;
    proxy_config_set_state(account, AccountRegistrationFailed, "Registration failed");
    return;
  }
  proxy_config_set_state(account, AccountRegistrationProgress, "Registration in progress");
}

// Moves the account to the waiting list but leaves core->accounts alone, so the caller can walk
// that list meanwhile and must empty it afterwards. The op is kept, because the answer to the
// un-REGISTER is matched through it.
void remove_account(CallCore* core, ProxyConfig* account, int64_t now_ms) {
  core->deleted_accounts = bctbx_list_append(core->deleted_accounts, account);
  account->deletion_time_ms = now_ms;
  // An account whose first REGISTER is still unanswered has registered at 0 and sends nothing
  // here. If that REGISTER succeeds later, core_registration_ok takes it back.
  if (account->register_enabled && account->registered) {
    if (account->registration_op) sal_unregister(account->registration_op);
    account->registered = 0;
  }
  if (core->default_account == account) core->default_account = nullptr;
}

}  // namespace

char* proxy_config_registration_contact(CallCore* core, const ProxyConfig* account) {
  SIPAddress* server = account->server ? sal_address_new(account->server) : nullptr;
  const char* domain = server ? sip_address_get_domain(server) : nullptr;
  // Both a server domain and an identity are needed; without either the contact stays null and so
  // does the result.
  SIPAddress* contact = domain && account->identity ? sal_address_new(account->identity) : nullptr;
  char* text = nullptr;
  if (contact) {
    char ip[LOCAL_IP_SIZE];
    local_ip_for(core, domain, ip);
    sip_address_set_domain(contact, ip);
    sip_address_set_port(contact, core_get_sip_port(core));
    sip_address_set_display_name(contact, nullptr);
    // The parameter is added only when UDP is off, and TCP wins over TLS. With udp 0, tcp 5060 and
    // tls 5061 the contact says "tcp"; with udp 5060 it says nothing.
    if (core->transports.udp <= 0 && core->transports.tcp > 0) sal_address_set_param(contact, "transport", "tcp");
    else if (core->transports.udp <= 0 && core->transports.tls > 0) sal_address_set_param(contact, "transport", "tls");
    text = sip_address_as_string(contact);
    sip_address_destroy(contact);
  }
  if (server) sip_address_destroy(server);
  return text;
}

void proxy_config_update(ProxyConfig* account) {
  CallCore* core = account->core;
  if (!account->commit || !core) return;
  proxy_config_run_sip_setup(account);
  if (!core->register_only_when_network_up || core->network_reachable) {
    if (!account->identity) core_get_contact(core);
    if (account->register_enabled) send_register(core, account);
  } else if (account->error_code != ERROR_NETWORK_UNREACHABLE) {
    account->error_code = ERROR_NETWORK_UNREACHABLE;
    proxy_config_set_state(account, AccountRegistrationFailed, "Network unreachable!");
  }
  if (account->publish_enabled && !account->publish_op)
    proxy_config_publish(account, static_cast<PresenceStatus>(core->presence_status));
  account->commit = 0;
}

int proxy_config_refresh(ProxyConfig* account) {
  if (!account->register_enabled || !account->registration_op) return 0;
  if (sal_register_refresh(account->registration_op, static_cast<int>(account->expires)) < 0) return -1;
  engine_message("Refresh registration");
  proxy_config_set_state(account, AccountRegistrationProgress, "Refresh registration");
  return 0;
}

void proxy_config_unregister(ProxyConfig* account) {
  if (!account->register_enabled || !account->registered || !account->registration_op) return;
  sal_unregister(account->registration_op);
  // Cleared at once and not when the answer comes, so a second call sends nothing. The op stays,
  // as the answer is matched through it.
  account->registered = 0;
}

void proxy_config_forget_binding(ProxyConfig* account) {
  const char* contact = account->registration_op ? sal_op_get_contact(account->registration_op) : nullptr;
  if (contact && (account->registered || account->state == AccountRegistrationProgress))
    replace_text(&account->stale_contact, contact);
  account->registered = 0;
}

// Needs account->core to be set, since the op is created from the core's stack.
int proxy_config_publish(ProxyConfig* account, PresenceStatus status) {
  SalOp* op = sal_op_create(account->core->sal);
  const int result = sal_publish(op, account->identity, account->identity, status);
  if (account->publish_op) sal_op_dispose(account->publish_op);
  // The new op is kept even when publishing failed, so proxy_config_update sees one and does not
  // publish again by itself.
  account->publish_op = op;
  return result;
}

int core_add_proxy_config(CallCore* core, ProxyConfig* account) {
  // Checked before anything is linked: on -1 from here the account is in no list and still belongs
  // to the caller.
  if (proxy_config_check(core, account) < 0) return -1;
  if (in_list(core->accounts, account)) {
    engine_warning("ProxyConfig already entered, ignored.");
    return 0;
  }
  core->accounts = bctbx_list_append(core->accounts, account);
  // Must precede proxy_config_done, which warns the user through the core, and the update, which
  // skips an account without one. An account entered twice never gets this far, so it is not
  // registered again.
  account->core = core;
  return proxy_config_done(account);
}

void core_set_default_proxy(CallCore* core, ProxyConfig* account) {
  if (account && !in_list(core->accounts, account)) {
    engine_warning("Bad proxy address: it is not in the list !");
    // An unknown account clears the default; the previous one does not stay in force.
    account = nullptr;
  }
  core->default_account = account;
}

// Returns the zero-based place in the list, so the third account gives 2, and -1 when there is no
// default. The out pointer may be null if only the position is wanted.
int core_get_default_proxy(CallCore* core, ProxyConfig** account) {
  if (account) *account = core->default_account;
  if (!core->default_account) return -1;
  int position = 0;
  for (bctbx_list_t* it = core->accounts; it; it = it->next, ++position)
    if (it->data == core->default_account) return position;
  return -1;
}

void core_clear_proxy_configs(CallCore* core) {
  const int64_t now = platform::clock_now_ms();
  for (bctbx_list_t* it = core->accounts; it; it = it->next)
    remove_account(core, static_cast<ProxyConfig*>(it->data), now);
  // Frees the list nodes only. The accounts themselves now hang in deleted_accounts until
  // core_purge_deleted_accounts frees them.
  core->accounts = bctbx_list_free(core->accounts);
  core->default_account = nullptr;
}

void core_refresh_registers(CallCore* core) {
  if (!core->network_reachable) {
    engine_warning("Refresh register operation not available (network unreachable)");
    return;
  }
  for (bctbx_list_t* it = core->accounts; it; it = it->next) {
    ProxyConfig* account = static_cast<ProxyConfig*>(it->data);
    // An interval of 0 would ask the registrar to drop the binding, so such accounts are left out.
    if (account->register_enabled && account->expires > 0 && proxy_config_refresh(account) < 0)
      engine_warning("Refresh register operation failed !");
  }
}

void core_reregister_all(CallCore* core) {
  engine_message("invalidate registers, reregister all account !");
  core_accounts_invalidate(core);
}

ProxyConfig* core_account_for_domain(CallCore* core, const SIPAddress* address) {
  const char* domain = address ? sip_address_get_domain(address) : nullptr;
  if (!domain) return nullptr;
  // If several accounts share a domain, the first in list order wins.
  for (bctbx_list_t* it = core->accounts; it; it = it->next) {
    ProxyConfig* account = static_cast<ProxyConfig*>(it->data);
    if (account->domain && std::strcmp(account->domain, domain) == 0) return account;
  }
  return nullptr;
}

// Tries the account of the destination's domain, then the default account, then the core's own
// contact. Route may be null; otherwise it is written on each path, so the caller never reads a
// leftover value. Identity and route are borrowed from the account.
const char* identity_for_destination(CallCore* core, const SIPAddress* address, const char** route) {
  ProxyConfig* account = core_account_for_domain(core, address);
  if (!account) account = core->default_account;
  if (account) {
    if (route) *route = account->route;
    return account->identity;
  }
  if (route) *route = nullptr;
  return core_get_contact(core);
}

const char* core_identity(CallCore* core) {
  return core->default_account ? core->default_account->identity : core_get_contact(core);
}

int core_publish_on_all_accounts(CallCore* core, PresenceStatus status) {
  for (bctbx_list_t* it = core->accounts; it; it = it->next) {
    ProxyConfig* account = static_cast<ProxyConfig*>(it->data);
    if (account->publish_enabled) proxy_config_publish(account, status);
  }
  return 0;
}

// ---- What the core's iterate and network changes ask of the accounts --------------------------

void core_iterate_accounts(CallCore* core) {
  for (bctbx_list_t* it = core->accounts; it; it = it->next)
    proxy_config_update(static_cast<ProxyConfig*>(it->data));
}

void core_purge_deleted_accounts(CallCore* core, int64_t now_ms) {
  for (bctbx_list_t* it = core->deleted_accounts; it;) {
    ProxyConfig* account = static_cast<ProxyConfig*>(it->data);
    // Step on before the removal below, which frees the node that holds this account.
    it = it->next;
    // An account removed at 5000 ms stays at 15999 (10999 elapsed) and is freed at 16000.
    if (now_ms - account->deletion_time_ms < DELETED_ACCOUNT_LIFETIME_MS) continue;
    // Unlinked before it is destroyed, so no later lookup by op can reach freed memory.
    core->deleted_accounts = bctbx_list_remove(core->deleted_accounts, account);
    engine_message("clearing proxy config for [%s]", account->server ? account->server : "");
    proxy_config_destroy(account);
  }
}

void core_accounts_network_up(CallCore* core) {
  for (bctbx_list_t* it = core->accounts; it; it = it->next) {
    ProxyConfig* account = static_cast<ProxyConfig*>(it->data);
    // Only marks the account; the REGISTER goes out with the next core_iterate_accounts.
    if (account->register_enabled) account->commit = 1;
  }
}

void core_accounts_network_down(CallCore* core) {
  for (bctbx_list_t* it = core->accounts; it; it = it->next) {
    ProxyConfig* account = static_cast<ProxyConfig*>(it->data);
    if (!account->register_enabled) continue;
    proxy_config_forget_binding(account);
    account->error_code = ERROR_NETWORK_UNREACHABLE;
    proxy_config_set_state(account, AccountRegistrationFailed, "Registration impossible (network down)");
  }
}

namespace {

// Each registering account leaves its registration as `leave` does, then registers again.
void register_again(CallCore* core, void (*leave)(ProxyConfig*)) {
  for (bctbx_list_t* it = core->accounts; it; it = it->next) {
    ProxyConfig* account = static_cast<ProxyConfig*>(it->data);
    if (!account->register_enabled) continue;
    leave(account);
    proxy_config_done(account);
  }
}

}  // namespace

void core_accounts_invalidate(CallCore* core) { register_again(core, proxy_config_unregister); }

void core_accounts_register_afresh(CallCore* core) { register_again(core, proxy_config_forget_binding); }

// The accounts stay in the list and commit is not raised, so this alone does not lead to a new
// registration.
void core_unregister_accounts(CallCore* core) {
  for (bctbx_list_t* it = core->accounts; it; it = it->next)
    proxy_config_unregister(static_cast<ProxyConfig*>(it->data));
}

// Accounts still waiting in the deleted list are freed too, whatever their age. Nothing is sent,
// so bindings that should be taken back need core_unregister_accounts first.
void core_free_accounts(CallCore* core) {
  auto destroy = [](void* account) { proxy_config_destroy(static_cast<ProxyConfig*>(account)); };
  core->accounts = bctbx_list_free_with_data(core->accounts, destroy);
  core->deleted_accounts = bctbx_list_free_with_data(core->deleted_accounts, destroy);
  core->default_account = nullptr;
  core_clear_auth_infos(core);
}
