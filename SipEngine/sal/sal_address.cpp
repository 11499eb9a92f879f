// Addresses of the signalling layer: the stack's From-header value.
#include <cstdio>
#include <cstring>

#include "SipEngine/sal/sal.h"

namespace {

const char* non_empty(const char* text) { return (text && text[0]) ? text : nullptr; }

// The old text is freed before the new one is copied, so value must not point into the string that
// the field already holds. A null value clears the field.
void replace_text(char** field, const char* value) {
  osip_free(*field);
  *field = value ? osip_strdup(value) : nullptr;
}

}  // namespace

// The caller owns the result and releases it with sal_address_destroy. Null comes back for empty
// text, for text that does not parse, and for a value that parses but has no URI.
SalAddress* sal_address_new(const char* text) {
  if (!text || !text[0]) return nullptr;
  osip_from_t* address = nullptr;
  if (osip_from_init(&address) != 0) return nullptr;
  if (osip_from_parse(address, text) != 0 || !address->url) {
    osip_from_free(address);
    return nullptr;
  }
  // A name written as "Front Desk" with quotes is stored without them, which is the form that the
  // getter returns and that sal_address_as_string expects.
  if (address->displayname && address->displayname[0] == '"') osip_dequote(address->displayname);
  return address;
}

SalAddress* sal_address_clone(const SalAddress* address) {
  osip_from_t* copy = nullptr;
  if (!address || osip_from_clone(address, &copy) != 0) return nullptr;
  return copy;
}

void sal_address_destroy(SalAddress* address) {
  if (address) osip_from_free(address);
}

// The returned text is a heap copy that the caller releases with osip_free. Although the parameter
// is const, the record's name pointer is swapped during the call, so no other thread may use the
// same record meanwhile.
char* sal_address_as_string(const SalAddress* address) {
  if (!address) return nullptr;
  // The record keeps the name unquoted; only the text carries the quotes.
  auto* writable = const_cast<SalAddress*>(address);
  char* plain_name = writable->displayname;
  char* quoted = nullptr;
  if (plain_name && plain_name[0] != '"') {
    quoted = osip_enquote(plain_name);
    writable->displayname = quoted;
  }
  char* text = nullptr;
  osip_from_to_str(writable, &text);
  // The original pointer goes back before the quoted copy is freed; otherwise the record would
  // keep a dangling name.
  writable->displayname = plain_name;
  osip_free(quoted);
  return text;
}

char* sal_address_uri_as_string(const SalAddress* address) {
  char* text = nullptr;
  if (address && address->url) osip_uri_to_str(address->url, &text);
  return text;
}

// Drops the header parameters, such as the tag, and the URI parameters. Display name, user, host
// and port stay.
void sal_address_clean(SalAddress* address) {
  if (!address) return;
  osip_generic_param_freelist(&address->gen_params);
  if (address->url) osip_uri_param_freelist(&address->url->url_params);
}

const char* sal_address_get_display_name(const SalAddress* address) {
  return address ? non_empty(address->displayname) : nullptr;
}

const char* sal_address_get_username(const SalAddress* address) {
  return (address && address->url) ? non_empty(address->url->username) : nullptr;
}

const char* sal_address_get_domain(const SalAddress* address) {
  return (address && address->url) ? non_empty(address->url->host) : nullptr;
}

int sal_address_get_port(const SalAddress* address) {
  const char* port = (address && address->url) ? non_empty(address->url->port) : nullptr;
  // A URI without a port means the default SIP port, 5060.
  return port ? std::atoi(port) : 5060;
}

void sal_address_set_display_name(SalAddress* address, const char* name) {
  if (address) replace_text(&address->displayname, non_empty(name));
}

void sal_address_set_username(SalAddress* address, const char* user) {
  if (address && address->url) replace_text(&address->url->username, user);
}

void sal_address_set_domain(SalAddress* address, const char* domain) {
  if (address && address->url) replace_text(&address->url->host, domain);
}

void sal_address_set_port(SalAddress* address, int port) {
  if (!address || !address->url) return;
  // The default port is stored as no port at all, so 5060 leaves the URI text without one and
  // sal_address_get_port still gives 5060. Port 5062 is stored as the text "5062".
  if (port == 5060) {
    replace_text(&address->url->port, nullptr);
    return;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%d", port);
  replace_text(&address->url->port, text);
}

void sal_address_set_param(SalAddress* address, const char* name, const char* value) {
  if (!address || !address->url || !name) return;
  osip_uri_param_t* param = nullptr;
  // An existing parameter has its value replaced in place, so setting the same name twice does not
  // add a second entry.
  osip_uri_uparam_get_byname(address->url, const_cast<char*>(name), &param);
  if (param) {
    replace_text(&param->gvalue, value);
    return;
  }
  // The URI's parameter list takes ownership of both copies. A null value makes a parameter
  // without "=", such as "lr".
  osip_uri_uparam_add(address->url, osip_strdup(name), value ? osip_strdup(value) : nullptr);
}
