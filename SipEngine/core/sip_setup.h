#pragma once
// SIP setup providers: plug-ins that can log an account in, tell its proxy and look up buddies.
// The registry of the process holds "SipLogin" from the core's creation on; a provider is
// initialised at its first lookup. Each account that names a provider gets one context.
#include <bctoolbox/list.h>

struct ProxyConfig;
struct SipSetupContext;

enum SipSetupCapability {
  SipSetupCanProxy = 0x1,
  SipSetupCanBuddyLookup = 0x8,
  SipSetupCanLogin = 0x10,
  SipSetupCanSipLogin = 0x20,
};

enum BuddyLookupStatus { BuddyLookupSubmitted = 1, BuddyLookupDone = 4, BuddyLookupFailed = 5 };

struct BuddyInfo {
  char* sip_uri = nullptr;
  unsigned char* image_data = nullptr;  // owned
  int image_length = 0;
};

struct BuddyLookupRequest {
  char* key = nullptr;  // the friend's address as URI text
  int status = 0;
  bctbx_list_t* results = nullptr;  // BuddyInfo*
};

struct BuddyLookupFunctions {
  BuddyLookupRequest* (*request_create)(SipSetupContext* context);
  int (*request_submit)(SipSetupContext* context, BuddyLookupRequest* request);
  int (*request_free)(SipSetupContext* context, BuddyLookupRequest* request);
};

struct SipSetup {
  const char* name;
  unsigned capabilities;
  bool initialised;
  void (*init)();
  void (*exit)();
  void (*init_instance)(SipSetupContext* context);
  void (*uninit_instance)(SipSetupContext* context);
  int (*login_account)(SipSetupContext* context, const char* identity, const char* password);
  int (*get_proxy)(SipSetupContext* context, const char* domain, char* out, int size);
  int (*logout_account)(SipSetupContext* context);
  const BuddyLookupFunctions* buddy_lookup;
};

struct SipSetupContext {
  SipSetup* provider = nullptr;
  ProxyConfig* account = nullptr;
  char domain[128] = {};
  char username[128] = {};
  int provider_data = 0;
};

void sip_setup_register_all();
SipSetup* sip_setup_lookup(const char* name);  // any case; none with a warning
void sip_setup_unregister_all();

SipSetupContext* sip_setup_context_new(SipSetup* provider, ProxyConfig* account);
void sip_setup_context_free(SipSetupContext* context);
unsigned sip_setup_context_get_capabilities(const SipSetupContext* context);
int sip_setup_context_login_account(SipSetupContext* context, const char* identity, const char* password);
int sip_setup_context_logout(SipSetupContext* context);
// domain none: the context's own.
int sip_setup_context_get_proxy(SipSetupContext* context, const char* domain, char* out, int size);
BuddyLookupRequest* sip_setup_context_create_buddy_lookup_request(SipSetupContext* context);
int sip_setup_context_buddy_lookup_submit(SipSetupContext* context, BuddyLookupRequest* request);
int sip_setup_context_buddy_lookup_free(SipSetupContext* context, BuddyLookupRequest* request);
void buddy_lookup_request_set_key(BuddyLookupRequest* request, const char* key);
void buddy_lookup_request_set_status(BuddyLookupRequest* request, int status);
void buddy_info_free(BuddyInfo* info);

// The registry's provider records, for tests that add a provider of their own.
void sip_setup_register(SipSetup* provider);

// The account's provider, by name (none clears it); its context is made at the next update.
void proxy_config_set_sip_setup(ProxyConfig* account, const char* name);
// The update's SIP setup step: the context made on first use, the login and the proxy asked for
// as the provider can.
void proxy_config_run_sip_setup(ProxyConfig* account);
