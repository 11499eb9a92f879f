#pragma once
// A stack and a registrar that is a plain socket: the test reads each REGISTER and writes the
// answer itself.
#include <string>

#include "raw_peer.h"
#include "stack_fixture.h"

namespace exosip_test {

class RawRegistrarTest : public StackTest {
 protected:
  std::string registrar_uri() const { return "sip:127.0.0.1:" + std::to_string(registrar_.port()); }

  // Sends a REGISTER (a first one when *rid <= 0, else the next of *rid) and returns its text as
  // the registrar saw it, empty when none came.
  std::string send_register(int* rid, int expires = 60) {
    const bool sent = locked([&] {
      osip_message_t* reg = nullptr;
      if (*rid <= 0) {
        *rid = eXosip_register_build_initial_register("sip:1001@127.0.0.1", registrar_uri().c_str(), nullptr,
                                                      expires, &reg);
      } else {
        eXosip_register_build_register(*rid, expires, &reg);
      }
      return *rid > 0 && reg != nullptr && eXosip_register_send_register(*rid, reg) == 0;
    });
    return sent ? registrar_.receive(2000) : "";
  }

  // Registers and answers 200 with via_params added to the answer's Via; returns the rid.
  int register_accepted(const std::string& via_params = "") {
    int rid = 0;
    const std::string request = send_register(&rid);
    EXPECT_FALSE(request.empty());
    registrar_.send_to(port(), answer_for(request, "200 OK", header_line(request, "Contact") + ";expires=60\r\n",
                                          via_params));
    EXPECT_TRUE(wait_for(EXOSIP_REGISTRATION_SUCCESS, 2000));
    return rid;
  }

  RawPeer registrar_;
};

}  // namespace exosip_test
