// The registry of SIP setup providers and the contexts accounts make from them.
#include "SipEngine/core/sip_setup.h"

#include <strings.h>

#include <cstdio>

#include "SipEngine/core/sip_address.h"
#include "SipEngine/sal/engine_log.h"

SipSetup* sip_login_provider();  // sip_login.cpp

namespace {

// The list does not own its records: sip_login's is a static object. Entries stay listed after
// sip_setup_unregister_all, which only resets their initialised flag.
bctbx_list_t* registry = nullptr;  // SipSetup*, in registration order

}  // namespace

// Duplicates are told by pointer, not by name. Of two records with the same name, the one
// registered first is the one sip_setup_lookup finds.
void sip_setup_register(SipSetup* provider) {
  if (!bctbx_list_find(registry, provider)) registry = bctbx_list_append(registry, provider);
}

void sip_setup_register_all() { sip_setup_register(sip_login_provider()); }

// Returns the first provider whose name matches, whatever the case. A null name skips the loop and
// ends in the warning, as an unknown one does.
SipSetup* sip_setup_lookup(const char* name) {
  for (bctbx_list_t* item = registry; item && name; item = item->next) {
    auto* provider = static_cast<SipSetup*>(item->data);
    if (strcasecmp(provider->name, name) != 0) continue;
    // The flag makes init run at the first lookup only, until sip_setup_unregister_all clears it;
    // the next lookup then runs init again.
    if (!provider->initialised) {
      if (provider->init) provider->init();
      provider->initialised = true;
      // Having no capability is only logged; the provider is still returned.
      if (provider->capabilities == 0) engine_error("%s SipSetup isn't capable of anything ?", provider->name);
    }
    return provider;
  }
  engine_warning("no %s setup manager declared.", name ? name : "");
  return nullptr;
}

// Calls exit just for providers that a lookup has initialised, so init and exit stay paired.
// Clearing the flag makes a second call do nothing.
void sip_setup_unregister_all() {
  for (bctbx_list_t* item = registry; item; item = item->next) {
    auto* provider = static_cast<SipSetup*>(item->data);
    if (!provider->initialised) continue;
    if (provider->exit) provider->exit();
    provider->initialised = false;
  }
}

void sip_setup_registry_init() { sip_setup_register_all(); }
void sip_setup_registry_uninit() { sip_setup_unregister_all(); }

SipSetupContext* sip_setup_context_new(SipSetup* provider, ProxyConfig* account) {
  auto* context = new SipSetupContext();
  context->provider = provider;
  context->account = account;
  // The hook gets a context whose provider and account are already set; SipLogin's hook reads the
  // account at once.
  if (provider->init_instance) provider->init_instance(context);
  return context;
}

void sip_setup_context_free(SipSetupContext* context) {
  if (!context) return;
  // The provider's hook runs while the context is still whole, before the memory goes.
  if (context->provider->uninit_instance) context->provider->uninit_instance(context);
  delete context;
}

unsigned sip_setup_context_get_capabilities(const SipSetupContext* context) { return context->provider->capabilities; }

// Parses the identity itself to fill the context's domain and username, then hands the unparsed
// text to the provider. Both fields are set even when the provider has no login function and the
// result is -1.
int sip_setup_context_login_account(SipSetupContext* context, const char* identity, const char* password) {
  SIPAddress* address = identity ? sip_address_new(identity) : nullptr;
  if (!address) {
    engine_warning("Fail to parse %s", identity ? identity : "");
    return -1;
  }
  const char* domain = sip_address_get_domain(address);
  const char* user = sip_address_get_username(address);
  // The text is copied because the address is destroyed below. Each array has 128 bytes, so
  // snprintf keeps at most 127 characters and the terminator; a missing part becomes an empty
  // string.
  std::snprintf(context->domain, sizeof context->domain, "%s", domain ? domain : "");
  std::snprintf(context->username, sizeof context->username, "%s", user ? user : "");
  sip_address_destroy(address);
  if (!context->provider->login_account) return -1;
  return context->provider->login_account(context, identity, password);
}

// Gives the provider's own result, or -1 when it has no logout function.
int sip_setup_context_logout(SipSetupContext* context) {
  return context->provider->logout_account ? context->provider->logout_account(context) : -1;
}

int sip_setup_context_get_proxy(SipSetupContext* context, const char* domain, char* out, int size) {
  if (!context->provider->get_proxy) return -1;
  // The fallback domain is the one stored by sip_setup_context_login_account; before any login it
  // is an empty string.
  return context->provider->get_proxy(context, domain ? domain : context->domain, out, size);
}

// Null means that the provider has no buddy lookup, or that its own create function returned null.
BuddyLookupRequest* sip_setup_context_create_buddy_lookup_request(SipSetupContext* context) {
  const BuddyLookupFunctions* lookup = context->provider->buddy_lookup;
  return lookup && lookup->request_create ? lookup->request_create(context) : nullptr;
}

int sip_setup_context_buddy_lookup_submit(SipSetupContext* context, BuddyLookupRequest* request) {
  const BuddyLookupFunctions* lookup = context->provider->buddy_lookup;
  return lookup && lookup->request_submit ? lookup->request_submit(context, request) : -1;
}

int sip_setup_context_buddy_lookup_free(SipSetupContext* context, BuddyLookupRequest* request) {
  const BuddyLookupFunctions* lookup = context->provider->buddy_lookup;
  return lookup && lookup->request_free ? lookup->request_free(context, request) : -1;
}

// Keeps its own copy, so the caller may free key afterwards. The old key is freed first, so key
// must not point into it.
void buddy_lookup_request_set_key(BuddyLookupRequest* request, const char* key) {
  osip_free(request->key);
  request->key = key ? osip_strdup(key) : nullptr;
}

void buddy_lookup_request_set_status(BuddyLookupRequest* request, int status) { request->status = status; }

// The record must come from new and its two buffers from the allocator that osip_free serves. Null
// is accepted.
void buddy_info_free(BuddyInfo* info) {
  if (!info) return;
  osip_free(info->sip_uri);
  osip_free(info->image_data);
  delete info;
}
