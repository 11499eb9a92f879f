// An account's SIP setup: its provider context, made at the account's first update, logs it in
// and gives its proxy as far as the provider is capable.
#include <cstdio>
#include <string>

#include "SipEngine/core/call_operations.h"
#include "SipEngine/core/proxy_config.h"
#include "SipEngine/core/sip_setup.h"
#include "SipEngine/sal/engine_log.h"

namespace {

// Room for the proxy text including its terminator; the provider is told this size.
constexpr int kProxySize = 256;

// A provider without SipSetupCanLogin counts as logged in. SipLogin has 0x20, and 0x20 & 0x10 is
// 0, so no login is tried for it. Otherwise the login runs without a password, and a failure is
// shown to the user.
bool logged_in(ProxyConfig* account, SipSetupContext* context) {
  if (!(sip_setup_context_get_capabilities(context) & SipSetupCanLogin)) return true;
  if (sip_setup_context_login_account(context, account->identity, nullptr) == 0) return true;
  const std::string text = std::string("Could not login as ") + account->identity;
  core_display_warning(account->core, text.c_str());
  return false;
}

}  // namespace

// Only stores a copy of the name. A context that already exists is kept, and while it is there
// proxy_config_run_sip_setup returns at once.
void proxy_config_set_sip_setup(ProxyConfig* account, const char* name) {
  osip_free(account->sip_setup_name);
  account->sip_setup_name = name ? osip_strdup(name) : nullptr;
}

// An unknown provider leaves the context unset, so the lookup is repeated at the next call.
void proxy_config_run_sip_setup(ProxyConfig* account) {
  if (!account->sip_setup_name || account->sip_setup_context) return;
  SipSetup* provider = sip_setup_lookup(account->sip_setup_name);
  if (!provider) return;
  SipSetupContext* context = sip_setup_context_new(provider, account);
  // Stored before the identity and login are checked, so a failure in either is not tried again at
  // later updates.
  account->sip_setup_context = context;
  if (!account->identity) {
    engine_error("Invalid identity for this proxy configuration.");
    return;
  }
  if (!logged_in(account, context) || !(sip_setup_context_get_capabilities(context) & SipSetupCanProxy)) return;
  char proxy[kProxySize] = {};
  if (sip_setup_context_get_proxy(context, nullptr, proxy, sizeof proxy) != 0)
    engine_error("Could not retrieve proxy uri !");
  else
    proxy_config_set_server(account, proxy);
}
