// Typed texts the facade accepts never change the structure of the address it builds of them:
// an accepted user or number is the address's whole user part, an accepted server its whole host
// and port.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "SipEngine/api/dial_text.h"
#include "SipEngine/core/sip_address.h"
#include "SipEngine/sal/engine_log.h"

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

void check_user(const std::string& user) {
  if (!dial_text_is_plain(user.c_str())) return;
  SIPAddress* address = sip_address_new(("sip:" + user + "@127.0.0.1").c_str());
  check(address != nullptr);
  const char* parsed = sip_address_get_username(address);
  check(parsed && user == parsed);
  check(std::strcmp(sip_address_get_domain(address), "127.0.0.1") == 0);
  sip_address_destroy(address);
}

// The host as the parser gives it (IPv6 without its brackets) and the port, 5060 when absent.
void check_server(const std::string& server) {
  if (!dial_server_is_safe(server.c_str())) return;
  SIPAddress* address = sip_address_new(("sip:1001@" + server).c_str());
  check(address != nullptr);
  const char* user = sip_address_get_username(address);
  check(user && std::strcmp(user, "1001") == 0);
  const size_t host_end = server[0] == '[' ? server.find(']') + 1 : server.find(':');
  std::string host = server.substr(0, host_end);
  if (host[0] == '[') host = host.substr(1, host.size() - 2);
  const std::string port = host_end < server.size() ? server.substr(host_end + 1) : "5060";
  check(host == sip_address_get_domain(address));
  check(std::atoi(port.c_str()) == sal_address_get_port(address));
  sip_address_destroy(address);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine_log_set_level_mask(0);
  const std::string input(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  check_user(input);
  check_server(input);
  // A number that is not plain is accepted only when the number rules flatten it to digits.
  if (dial_number_is_safe(input.c_str()) && !dial_text_is_plain(input.c_str()))
    check(input.find_first_not_of("0123456789 ()+-/") == std::string::npos);
  return 0;
}
