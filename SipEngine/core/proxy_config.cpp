#include "SipEngine/core/proxy_config.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "SipEngine/core/call_core.h"
#include "SipEngine/core/local_contact.h"
#include "SipEngine/core/network_utils.h"
#include "SipEngine/core/sip_address.h"
#include "SipEngine/core/sip_setup.h"
#include "SipEngine/sal/engine_log.h"
#include "SipEngine/sal/sal_register.h"
#include "platform/foundation/clock.h"

namespace {

constexpr int DEFAULT_EXPIRES_WHEN_UNSET = 600;

// Keeps each text field either null or a heap copy owned by the account; a null text clears it.
// The old copy is freed first, so text must not be the field's own current value.
void replace_text(char** field, const char* text) {
  std::free(*field);
  *field = text ? strdup(text) : nullptr;
}

void show_warning(CallCore* core, const char* text) {
  if (core && core->callbacks.display_warning) core->callbacks.display_warning(core, text);
}

}  // namespace

int proxy_config_check(CallCore* core, const ProxyConfig* account) {
  if (!account->server) {
    show_warning(core, "The sip proxy address you entered is invalid, it must start with \"sip:\" followed by a hostname.");
    return -1;
  }
  if (!account->identity) {
    show_warning(core, "The sip identity you entered is invalid.\nIt should look like sip:username@proxydomain, such as sip:alice@example.net");
    return -1;
  }
  return 0;
}

namespace {

// "sip:" in front when the text lacks it; the text itself when that does not parse.
SIPAddress* parse_server(const char* text) {
  // "example.net" is tried as "sip:example.net" first, and only if that fails as it stands. A text
  // that already holds "sip:" goes straight to the second attempt.
  SIPAddress* address = nullptr;
  if (!std::strstr(text, "sip:")) address = sal_address_new((std::string("sip:") + text).c_str());
  if (!address) address = sal_address_new(text);
  return address;
}

}  // namespace

ProxyConfig* proxy_config_new() { return new ProxyConfig; }

void proxy_config_destroy(ProxyConfig* account) {
  if (!account) return;
  proxy_config_drop_registration(account);
  if (account->publish_op) sal_op_dispose(account->publish_op);
  sip_setup_context_free(account->sip_setup_context);
  for (char** field : {&account->server, &account->identity, &account->route, &account->domain,
                       &account->sip_setup_name, &account->stale_contact})
    replace_text(field, nullptr);
  delete account;
}

int proxy_config_set_identity(ProxyConfig* account, const char* identity) {
  if (!identity || !identity[0]) return -1;
  SIPAddress* address = sal_address_new(identity);
  // An address can parse and still have no user name, which is why the failure path may have an
  // address to free. A refused identity leaves the former identity and domain untouched.
  if (!address || !sip_address_get_username(address)) {
    engine_warning("Invalid sip identity: %s", identity);
    if (address) sip_address_destroy(address);
    return -1;
  }
  replace_text(&account->identity, identity);
  // Identity and domain change together, because core_account_for_domain picks the account by this
  // domain.
  replace_text(&account->domain, sip_address_get_domain(address));
  sip_address_destroy(address);
  return 0;
}

int proxy_config_set_server(ProxyConfig* account, const char* server) {
  // The old server goes first, so an empty or unparsable text leaves none, and proxy_config_check
  // then refuses the account. Empty counts as a wish to clear and returns 0.
  replace_text(&account->server, nullptr);
  if (!server || !server[0]) return 0;
  SIPAddress* address = parse_server(server);
  if (!address) {
    engine_warning("Could not parse %s", server);
    return -1;
  }
  char* uri = sip_address_as_string_uri_only(address);
  replace_text(&account->server, uri);
  osip_free(uri);
  sip_address_destroy(address);
  return 0;
}

int proxy_config_set_route(ProxyConfig* account, const char* route) {
  replace_text(&account->route, nullptr);
  if (!route || !route[0]) return 0;
  const std::string text = std::strstr(route, "sip:") ? route : std::string("sip:") + route;
  SIPAddress* address = sal_address_new(text.c_str());
  if (address) {
    // The parse is only a test: what is stored is the text with its prefix, so "example.net"
    // becomes "sip:example.net". A route that does not parse stays null.
    replace_text(&account->route, text.c_str());
    sip_address_destroy(address);
  }
  return 0;
}

void proxy_config_enable_register(ProxyConfig* account, bool enabled) { account->register_enabled = enabled; }
void proxy_config_enable_publish(ProxyConfig* account, bool enabled) { account->publish_enabled = enabled; }
void proxy_config_set_dial_escape_plus(ProxyConfig* account, bool enabled) { account->dial_escape_plus = enabled; }

void proxy_config_set_expires(ProxyConfig* account, int seconds) {
  account->expires = static_cast<unsigned>(seconds > 0 ? seconds : DEFAULT_EXPIRES_WHEN_UNSET);
}

bool proxy_config_is_registered(const ProxyConfig* account) { return account->registered; }
const char* proxy_config_get_domain(const ProxyConfig* account) { return account->domain; }
const char* proxy_config_get_route(const ProxyConfig* account) { return account->route; }
const char* proxy_config_get_identity(const ProxyConfig* account) { return account->identity; }
const char* proxy_config_get_server(const ProxyConfig* account) { return account->server; }
int proxy_config_get_expires(const ProxyConfig* account) { return static_cast<int>(account->expires); }
bool proxy_config_register_enabled(const ProxyConfig* account) { return account->register_enabled; }
CallCore* proxy_config_get_core(const ProxyConfig* account) { return account->core; }
SipSetupContext* proxy_config_get_sip_setup_context(const ProxyConfig* account) {
  return account->sip_setup_context;
}
int proxy_config_get_error_code(const ProxyConfig* account) { return account->error_code; }
int proxy_config_get_state(const ProxyConfig* account) { return account->state; }

void proxy_config_drop_registration(ProxyConfig* account) {
  if (!account->registration_op) return;
  sal_register_release(account->registration_op);
  sal_op_dispose(account->registration_op);
  // The null makes a second call harmless, which matters because sending, a failed send and
  // destruction all come through here.
  account->registration_op = nullptr;
}

int proxy_config_done(ProxyConfig* account) {
  if (proxy_config_check(account->core, account) < 0) return -1;
  engine_message("proxy setting done!");
  // This flag is all that proxy_config_update waits for. A failed check leaves it as it was.
  account->commit = 1;
  return 0;
}

void proxy_config_set_state(ProxyConfig* account, int state, const char* message) {
  // Stored before the callback runs, so a callback that asks for the state gets the new one.
  // Callers set error_code beforehand, as it is passed along.
  account->state = state;
  CallCore* core = account->core;
  if (core && core->callbacks.registration_state_changed)
    core->callbacks.registration_state_changed(core, account, state, message, account->error_code);
}

int proxy_config_normalize_number(const ProxyConfig* account, const char* number, char* out, size_t size) {
  if (size == 0) return 0;
  for (const char* p = number; *p; ++p) {
    // One character outside this set means a name and not a phone number, so "alice" is copied
    // unchanged.
    if (!std::strchr("0123456789 ()+-/", *p)) {
      copy_text(out, size, number);
      return 0;
    }
  }
  std::string flat;
  for (const char* p = number; *p; ++p)
    if (*p == '+' || (*p >= '0' && *p <= '9')) flat += *p;
  engine_message("Flattened number is '%s'", flat.c_str());
  engine_message("No need to add a prefix");
  // With the escape on, "+49 (30) 123" is flattened to "+4930123" and becomes "004930123". The
  // size test asks for room for "00" and the terminator.
  if (account && account->dial_escape_plus && !flat.empty() && flat[0] == '+' && size > 2)
    flat = "00" + flat.substr(1);
  copy_text(out, size, flat.c_str());
  return 0;
}
