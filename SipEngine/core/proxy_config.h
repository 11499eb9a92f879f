#pragma once
// ProxyConfig: an account of the call core (identity, registrar, route, interval, flags) with its
// registration state. The core owns an account once added; removed accounts wait in the deleted
// list and are freed by core_iterate more than 10 s later.
#include <cstddef>
#include <cstdint>

#include "SipEngine/sal/sal.h"

struct CallCore;
struct SipSetupContext;

// The facade maps these to the observer's RegistrationState; none is never reported.
enum AccountRegistrationState {
  AccountRegistrationNone = 0,
  AccountRegistrationProgress = 1,
  AccountRegistrationOk = 2,
  AccountRegistrationCleared = 3,
  AccountRegistrationFailed = 4,
};

enum RegistrationFailureKind { FailureNone = 0, FailureNoAnswer = 1, FailureAuthentication = 2 };

struct ProxyConfig {
  CallCore* core = nullptr;
  char* server = nullptr;    // registrar URI, no display name
  char* identity = nullptr;  // address of record, as text
  char* route = nullptr;
  char* domain = nullptr;    // the identity's domain
  unsigned expires = 3600;   // s
  SalOp* registration_op = nullptr;
  char* sip_setup_name = nullptr;
  SipSetupContext* sip_setup_context = nullptr;
  int state = AccountRegistrationNone;  // AccountRegistrationState
  SalOp* publish_op = nullptr;
  uint8_t commit = 0;
  uint8_t register_enabled = 0;
  uint8_t registered = 0;
  uint8_t publish_enabled = 0;
  uint8_t dial_escape_plus = 0;
  int64_t deletion_time_ms = 0;  // process clock
  unsigned failure_kind = FailureNone;
  int error_code = 0;
  // The contact of a binding the registrar may still hold after the stack forgot the
  // registration (a reset or a lost network). The next REGISTER from another contact removes it.
  char* stale_contact = nullptr;
};

// ---- The record ---------------------------------------------------------------------------------

ProxyConfig* proxy_config_new();
void proxy_config_destroy(ProxyConfig* account);
int proxy_config_set_identity(ProxyConfig* account, const char* identity);
int proxy_config_set_server(ProxyConfig* account, const char* server);
int proxy_config_set_route(ProxyConfig* account, const char* route);
void proxy_config_enable_register(ProxyConfig* account, bool enabled);
void proxy_config_enable_publish(ProxyConfig* account, bool enabled);
void proxy_config_set_dial_escape_plus(ProxyConfig* account, bool enabled);
void proxy_config_set_expires(ProxyConfig* account, int seconds);  // 0 or less: 600
bool proxy_config_is_registered(const ProxyConfig* account);
const char* proxy_config_get_domain(const ProxyConfig* account);
const char* proxy_config_get_route(const ProxyConfig* account);
const char* proxy_config_get_identity(const ProxyConfig* account);
const char* proxy_config_get_server(const ProxyConfig* account);
int proxy_config_get_expires(const ProxyConfig* account);
bool proxy_config_register_enabled(const ProxyConfig* account);
CallCore* proxy_config_get_core(const ProxyConfig* account);
SipSetupContext* proxy_config_get_sip_setup_context(const ProxyConfig* account);
int proxy_config_get_error_code(const ProxyConfig* account);
int proxy_config_get_state(const ProxyConfig* account);

// ---- Registration -------------------------------------------------------------------------------

// Server and identity are set, else a warning to the user and -1.
int proxy_config_check(CallCore* core, const ProxyConfig* account);
int proxy_config_done(ProxyConfig* account);  // validation; marks the account for registration
void proxy_config_update(ProxyConfig* account);  // the per-iterate work
int proxy_config_refresh(ProxyConfig* account);
// Drops the registration op and forgets its registration in the stack (nothing is sent).
void proxy_config_drop_registration(ProxyConfig* account);
void proxy_config_unregister(ProxyConfig* account);
// The stack is about to forget the registration: remembers its contact as stale (when it was
// registered or on its way) and clears the registered flag, sending nothing.
void proxy_config_forget_binding(ProxyConfig* account);
// The contact a REGISTER carries: the identity with the local address towards the registrar, the
// SIP port and no display name (new text, osip_free), or none when the server has no domain.
char* proxy_config_registration_contact(CallCore* core, const ProxyConfig* account);
int proxy_config_publish(ProxyConfig* account, PresenceStatus status);
// Stores the state and reports it with the account's error code.
void proxy_config_set_state(ProxyConfig* account, int state, const char* message);
int proxy_config_normalize_number(const ProxyConfig* account, const char* number, char* out, size_t size);

// ---- Core level ---------------------------------------------------------------------------------

int core_add_proxy_config(CallCore* core, ProxyConfig* account);
void core_set_default_proxy(CallCore* core, ProxyConfig* account);
int core_get_default_proxy(CallCore* core, ProxyConfig** account);
void core_clear_proxy_configs(CallCore* core);
void core_refresh_registers(CallCore* core);
void core_reregister_all(CallCore* core);
ProxyConfig* core_account_for_domain(CallCore* core, const SIPAddress* address);
const char* identity_for_destination(CallCore* core, const SIPAddress* address, const char** route);
const char* core_identity(CallCore* core);
int core_publish_on_all_accounts(CallCore* core, PresenceStatus status);

// ---- OPTIONS probes through the default account ----------------------------------------------

int core_query_account(CallCore* core, int min_interval_s);        // balance
int core_network_quality_test(CallCore* core, int min_interval_s);  // round trip
