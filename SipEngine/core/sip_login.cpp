// "SipLogin": the provider that turns an identity and a password into a registering account.
#include <cctype>
#include <string>

#include "SipEngine/core/auth_info.h"
#include "SipEngine/core/proxy_config.h"
#include "SipEngine/core/sip_address.h"
#include "SipEngine/core/sip_setup.h"
#include "SipEngine/sal/engine_log.h"

namespace {

// john.smith.home gives "John Smith": capitals at the start and after the first dot, which
// becomes a blank; a second dot ends the name.
std::string display_name_for(const char* user) {
  // With john.smith.home the first dot raises the count to 1 and adds the blank, the second raises
  // it to 2 and leaves the loop before anything is added. A user without dots only gets its first
  // letter raised, and an empty one gives an empty name.
  std::string name;
  int dots = 0;
  bool capital = true;
  for (const char* c = user; *c; ++c) {
    if (*c == '.') {
      if (++dots == 2) break;
      name += ' ';
      capital = true;
      continue;
    }
    // toupper is undefined for negative values other than EOF, so a char with its high bit set has
    // to pass through unsigned char first.
    name += capital ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
    capital = false;
  }
  return name;
}

// Sits in the init_instance slot, so it runs when a context is made: the account stays
// unregistered until sip_login_login turns registering on.
void stop_registering(SipSetupContext* context) { proxy_config_enable_register(context->account, false); }

// An identity that does not parse gives -1 before the account is touched. Without a password, or
// without a core, the identity is still set and registering still starts; only the auth info is
// left out.
int sip_login_login(SipSetupContext* context, const char* identity, const char* password) {
  SIPAddress* address = sip_address_new(identity);
  if (!address) return -1;
  const char* user = sip_address_get_username(address);
  if (sip_address_get_display_name(address) && user) sip_address_set_display_name(address, display_name_for(user).c_str());
  ProxyConfig* account = context->account;
  char* text = sip_address_as_string(address);
  proxy_config_set_identity(account, text);
  osip_free(text);
  CallCore* core = proxy_config_get_core(account);
  if (password && core) {
    AuthInfo* info = auth_info_new(user, nullptr, password, nullptr, nullptr);
    core_add_auth_info(core, info);
    auth_info_destroy(info);
  }
  // user was obtained from this address, so the address has to outlive the auth info step above.
  sip_address_destroy(address);
  proxy_config_enable_register(account, true);
  proxy_config_done(account);
  engine_message("SipLogin: done");
  return 0;
}

int sip_login_logout(SipSetupContext* context) {
  proxy_config_enable_register(context->account, false);
  proxy_config_done(context->account);
  return 0;
}

// The capability is SipSetupCanSipLogin (0x20), not SipSetupCanLogin (0x10), so the account's
// update step neither logs in nor asks for a proxy here. Empty slots are tested by the callers in
// sip_setup.cpp.
SipSetup sip_login = {
    "SipLogin", SipSetupCanSipLogin, false, nullptr, nullptr, stop_registering, nullptr,
    sip_login_login, nullptr, sip_login_logout, nullptr,
};

}  // namespace

SipSetup* sip_login_provider() { return &sip_login; }
