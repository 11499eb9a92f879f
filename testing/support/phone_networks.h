#pragma once
// The service's network and a phone's network, two namespaces joined by one link, for tests and
// benchmarks of a phone that changes network: kamailio listens on the service's side, where a far
// phone may run too, and the phone's address moves or its link goes down and up again. As root
// only; every address exists only inside the two namespaces.
#include <string>
#include <vector>

#include "testing/support/kamailio.h"
#include "testing/support/net_namespaces.h"

namespace testing_support {

class PhoneNetworks {
 public:
  static constexpr const char* kServiceAddress = "10.77.0.1";
  static constexpr const char* kFirstPhoneAddress = "10.77.0.2";

  // The namespaces, the link and kamailio; false when one could not be made: unavailable() is
  // set when namespaces cannot be made here at all (the caller skips), else error() says what failed.
  bool start();
  const std::string& unavailable() const { return net_.unavailable(); }
  std::string error() const { return net_.last_error() + kamailio_.log(); }

  // What starts a program on each side.
  std::vector<std::string> service_side() const { return net_.exec_prefix("service"); }
  std::vector<std::string> phone_side() const { return net_.exec_prefix("phone"); }
  std::string registrar() const { return kamailio_.address(); }
  std::string bindings() const { return kamailio_.bindings(); }

  // The phone's address (on a /24 with the service) changes from one to the other at once, as
  // when the phone joins another network.
  bool move_phone(const std::string& from, const std::string& to);
  // The phone's link goes down (its address stays, but no route is left) or up.
  bool set_phone_link(bool up);

 private:
  NetNamespaces net_;  // first: it goes after the programs that run inside it
  Kamailio kamailio_;
};

}  // namespace testing_support
