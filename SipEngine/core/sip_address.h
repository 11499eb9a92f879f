#pragma once
// SIPAddress: the name-address of every identity, peer, contact and destination; a thin layer
// over the signalling layer's parsed address. Texts returned as "new text" are freed with
// osip_free by the caller.
#include "SipEngine/sal/sal.h"

// The parsed address, a quoted display name unquoted; none (with an error line) when it does not parse.
SIPAddress* sip_address_new(const char* text);
SIPAddress* sip_address_clone(const SIPAddress* address);
void sip_address_destroy(SIPAddress* address);

char* sip_address_as_string_uri_only(const SIPAddress* address);  // no display name, no parameters
char* sip_address_as_string(const SIPAddress* address);           // the whole name-address

void sip_address_clean(SIPAddress* address);  // drops address and URI parameters
void sip_address_set_port(SIPAddress* address, int port);  // 5060 removes the port
void sip_address_set_domain(SIPAddress* address, const char* domain);
void sip_address_set_username(SIPAddress* address, const char* username);
void sip_address_set_display_name(SIPAddress* address, const char* name);  // empty removes it

// The part, or none when absent or empty.
const char* sip_address_get_domain(const SIPAddress* address);
const char* sip_address_get_username(const SIPAddress* address);
const char* sip_address_get_display_name(const SIPAddress* address);

// Same user name, domain and port (an absent port counts as 5060); the rest is ignored.
bool sip_address_weak_equal(const SIPAddress* a, const SIPAddress* b);
