/*
 * Builds a two-sided network from namespaces, with kamailio on the service side and the phone on
 * the other. start() has to succeed first; after it, move_phone() and set_phone_link() change only
 * the phone's interface.
 */
#include "testing/support/phone_networks.h"

namespace testing_support {
namespace {

constexpr const char* kLink = "eth0";

std::string on_link(const std::string& address) { return address + "/24"; }

}  // namespace

bool PhoneNetworks::start() {
  if (!net_.add("service") || !net_.add("phone")) return false;
  if (!net_.link("service", kLink, on_link(kServiceAddress), "phone", kLink, on_link(kFirstPhoneAddress)))
    return false;
  // The new address is added before the old one goes: it must not go with it.
  if (!net_.run("phone", {"sysctl", "-q", "-w", std::string("net.ipv4.conf.") + kLink + ".promote_secondaries=1"}))
    return false;
  KamailioOptions options;
  options.address = kServiceAddress;
  options.run_in = service_side();
  return kamailio_.start(options);
}

bool PhoneNetworks::move_phone(const std::string& from, const std::string& to) {
  return net_.ip("phone", {"addr", "add", on_link(to), "dev", kLink}) &&
         net_.ip("phone", {"addr", "del", on_link(from), "dev", kLink});
}

bool PhoneNetworks::set_phone_link(bool up) { return net_.ip("phone", {"link", "set", kLink, up ? "up" : "down"}); }

}  // namespace testing_support
