/*
 * Wraps the signalling stack's parsed address so that the core works with one set of names. Most
 * functions pass straight through; what is added is the host check on creation, a destroy that
 * accepts null, and a loose comparison. An address made by sip_address_new or sip_address_clone
 * belongs to the caller, who ends it with sip_address_destroy.
 */
#include "SipEngine/core/sip_address.h"

#include <cstring>

#include "SipEngine/sal/engine_log.h"

namespace {


bool same_text(const char* a, const char* b) {
  // Two absent parts are equal, an absent and a present one are not; strcmp must not see a null.
  if (!a || !b) return a == b;
  return std::strcmp(a, b) == 0;
}

}  // namespace

SIPAddress* sip_address_new(const char* text) {
  SIPAddress* address = text ? sal_address_new(text) : nullptr;
  // The stack's parser takes an empty text; an address without a host is no address.
  if (address && !sal_address_get_domain(address)) {
    // Freed here because the caller only gets null, then logged like a text that did not parse.
    sal_address_destroy(address);
    address = nullptr;
  }
  if (!address) engine_error("Cannot create SIPAddress, bad uri [%s]", text ? text : "");
  return address;
}

SIPAddress* sip_address_clone(const SIPAddress* address) { return sal_address_clone(address); }

void sip_address_destroy(SIPAddress* address) {
  if (address) sal_address_destroy(address);
}

char* sip_address_as_string_uri_only(const SIPAddress* address) {
  return sal_address_uri_as_string(address);
}

char* sip_address_as_string(const SIPAddress* address) { return sal_address_as_string(address); }

void sip_address_clean(SIPAddress* address) { sal_address_clean(address); }

void sip_address_set_port(SIPAddress* address, int port) { sal_address_set_port(address, port); }

void sip_address_set_domain(SIPAddress* address, const char* domain) {
  sal_address_set_domain(address, domain);
}

void sip_address_set_username(SIPAddress* address, const char* username) {
  sal_address_set_username(address, username);
}

void sip_address_set_display_name(SIPAddress* address, const char* name) {
  sal_address_set_display_name(address, name);
}

const char* sip_address_get_domain(const SIPAddress* address) {
  return sal_address_get_domain(address);
}

const char* sip_address_get_username(const SIPAddress* address) {
  return sal_address_get_username(address);
}

const char* sip_address_get_display_name(const SIPAddress* address) {
  return sal_address_get_display_name(address);
}

bool sip_address_weak_equal(const SIPAddress* a, const SIPAddress* b) {
  return same_text(sal_address_get_username(a), sal_address_get_username(b)) &&
         same_text(sal_address_get_domain(a), sal_address_get_domain(b)) &&
         sal_address_get_port(a) == sal_address_get_port(b);
}
