/*
 * Keeps the core's configured contact and a guessed copy of it that carries the local host and
 * port. The guess is a cache: setting a contact empties it, and the getter or guess_contact fills
 * it again. The core owns both texts, so a returned pointer lasts only until that text is next
 * replaced.
 */
#include "SipEngine/core/local_contact.h"

#include <cstdlib>
#include <cstring>

#include <sys/socket.h>

#include "SipEngine/core/call_core.h"
#include "SipEngine/core/network_utils.h"
#include "SipEngine/core/sip_address.h"
#include "SipEngine/sal/engine_log.h"

namespace {

bool is_loopback(const char* ip) { return std::strcmp(ip, "127.0.0.1") == 0 || std::strcmp(ip, "::1") == 0; }

// Frees the old text before copying, so text must not point into the field itself.
void replace_text(char** field, const char* text) {
  std::free(*field);
  *field = text ? strdup(text) : nullptr;
}

}  // namespace

void local_ip_for(CallCore* core, const char* /*destination: the probe does not depend on it*/, char* out) {
  if (core->firewall_policy == 1 && core->nat_address) {
    copy_text(out, LOCAL_IP_SIZE, core->nat_address);
    return;
  }
  const int family = core->ipv6 ? AF_INET6 : AF_INET;
  if (core_probe_local_ip(family, out) == 0) return;
  // The stack's guess logs the failure itself and leaves the loopback text when it fails too.
  sal_context_local_ip(family, out, LOCAL_IP_SIZE);
}

// The parse is only a check; a rejected contact leaves the previous one and its guess in place.
int core_set_contact(CallCore* core, const char* contact) {
  SIPAddress* address = contact ? sip_address_new(contact) : nullptr;
  if (!address) {
    engine_error("Bad contact url: %s", contact ? contact : "");
    return -1;
  }
  sip_address_destroy(address);
  replace_text(&core->contact, contact);
  replace_text(&core->guessed_contact, nullptr);
  return 0;
}

void guess_contact(CallCore* core) {
  replace_text(&core->guessed_contact, nullptr);
  SIPAddress* address = core->contact ? sal_address_new(core->contact) : nullptr;
  if (!address) {
    engine_error("Could not parse identity contact !");
    address = sal_address_new("sip:unknown@unkwownhost");
    if (!address) return;
  }
  char ip[LOCAL_IP_SIZE];
  local_ip_for(core, nullptr, ip);
  core->loopback_only = is_loopback(ip) ? 1 : 0;
  if (core->loopback_only) engine_warning("Local loopback network only !");
  sip_address_set_domain(address, ip);
  // The first port set among UDP, TCP and TLS: with UDP 0 and TCP 5070 it is 5070.
  sip_address_set_port(address, core_get_sip_port(core));
  char* text = sip_address_as_string(address);
  replace_text(&core->guessed_contact, text);
  osip_free(text);
  sip_address_destroy(address);
}

const char* core_get_contact(CallCore* core) {
  if (!core->guess_hostname) return core->contact;
  // A loopback guess is redone at each call, so a real address replaces it once one is found.
  if (!core->guessed_contact || core->loopback_only) guess_contact(core);
  return core->guessed_contact;
}
