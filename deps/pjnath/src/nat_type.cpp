// The names of the NAT types a STUN test can find (libnice has no such test).
#include "pjnath.h"

const char* pj_stun_get_nat_name(pj_stun_nat_type type) {
  static const char* const names[] = {"Unknown",    "ErrUnknown",     "Open",
                                      "Blocked",    "Symmetric UDP",  "Full Cone",
                                      "Symmetric",  "Restricted",     "Port Restricted"};
  const unsigned index = static_cast<unsigned>(type);
  return index < sizeof(names) / sizeof(names[0]) ? names[index] : "Unknown";
}
