#pragma once
// The stack's message printer next to libosip2's, for the tests that hold them to each other.
#include <string>

#include <osipparser2/osip_parser.h>

namespace exosip_test {

struct PrintCheck {
  bool plain = false;    // the stack printed it itself
  std::string ours;      // udp_tl_message_to_str
  std::string libosip2;  // osip_message_to_str
};

// Ours first: libosip2 keeps its text in the message, which our printer then leaves to it.
PrintCheck print_both(osip_message_t* sip);

}  // namespace exosip_test
