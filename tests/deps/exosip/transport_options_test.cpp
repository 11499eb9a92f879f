// Options of the UDP transport: keep-alives to the registrar, the public port learned from
// rport, and a masquerade address in Via and Contact. The registrar is a plain socket.
#include <chrono>

#include <eXosip2/eXtl.h>
#include <gtest/gtest.h>

#include "raw_peer.h"
#include "stack_fixture.h"

namespace exosip_test {
namespace {

class TransportOptionsTest : public StackTest {
 protected:
  std::string registrar_uri() const { return "sip:127.0.0.1:" + std::to_string(registrar_.port()); }

  // Sends a REGISTER (the first, or the next of rid) and returns its text as the registrar saw it.
  std::string send_register(int* rid) {
    const bool sent = locked([&] {
      osip_message_t* reg = nullptr;
      if (*rid <= 0) {
        *rid = eXosip_register_build_initial_register("sip:1001@127.0.0.1", registrar_uri().c_str(), nullptr, 60, &reg);
      } else {
        eXosip_register_build_register(*rid, 60, &reg);
      }
      return *rid > 0 && reg != nullptr && eXosip_register_send_register(*rid, reg) == 0;
    });
    return sent ? registrar_.receive(2000) : "";
  }

  // Registers and answers 200 with via_params added to the answer's Via.
  int register_accepted(const std::string& via_params = "") {
    int rid = 0;
    const std::string request = send_register(&rid);
    EXPECT_FALSE(request.empty());
    registrar_.send_to(port(), answer_for(request, "200 OK", header_line(request, "Contact") + ";expires=60\r\n",
                                          via_params));
    EXPECT_TRUE(wait_for(EXOSIP_REGISTRATION_SUCCESS, 2000));
    return rid;
  }

  // Keep-alives the registrar receives within ms.
  int keepalives_within(int ms) {
    int count = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      const std::string datagram = registrar_.receive(20);
      if (datagram == "\r\n\r\n") ++count;
    }
    return count;
  }

  RawPeer registrar_;
};

TEST_F(TransportOptionsTest, KeepAlivesGoToTheRegistrarWhileTheOptionIsOn) {
  int interval_ms = 100;
  ASSERT_EQ(0, eXosip_set_option(EXOSIP_OPT_UDP_KEEP_ALIVE, &interval_ms));
  register_accepted();
  EXPECT_GE(keepalives_within(650), 4);
  interval_ms = 0;
  ASSERT_EQ(0, eXosip_set_option(EXOSIP_OPT_UDP_KEEP_ALIVE, &interval_ms));
  keepalives_within(150);  // one may have been on its way
  EXPECT_EQ(0, keepalives_within(400));
}

TEST_F(TransportOptionsTest, PublicPortIsLearnedFromRport) {
  int on = 1;
  ASSERT_EQ(0, eXosip_set_option(EXOSIP_OPT_UDP_LEARN_PORT, &on));
  int rid = register_accepted(";received=192.0.2.5;rport=40000");
  char ip[64];
  char public_port[16];
  locked([&] { return udp_tl_get_masquerade_contact(ip, sizeof ip, public_port, sizeof public_port); });
  EXPECT_STREQ("40000", public_port);

  const std::string refresh = send_register(&rid);
  EXPECT_NE(std::string::npos, header_line(refresh, "Via").find(":40000;")) << refresh;
  // The registrar's host has learned account information: the Contact carries it.
  EXPECT_NE(std::string::npos, header_line(refresh, "Contact").find("192.0.2.5:40000")) << refresh;
}

TEST_F(TransportOptionsTest, RportIsIgnoredWhileLearningIsOff) {
  int rid = register_accepted(";received=192.0.2.5;rport=40000");
  const std::string refresh = send_register(&rid);
  EXPECT_NE(std::string::npos, header_line(refresh, "Via").find(":" + std::to_string(port()) + ";")) << refresh;
  EXPECT_EQ(std::string::npos, refresh.find("192.0.2.5"));
}

TEST_F(TransportOptionsTest, MasqueradeAddressGoesIntoViaAndContact) {
  locked([] { return udp_tl_masquerade_contact("198.51.100.7", 5099); });
  const std::string masqueraded = [&] {
    int rid = 0;
    return send_register(&rid);
  }();
  EXPECT_NE(std::string::npos, header_line(masqueraded, "Via").find("198.51.100.7:5099")) << masqueraded;
  EXPECT_NE(std::string::npos, header_line(masqueraded, "Contact").find("198.51.100.7:5099")) << masqueraded;

  locked([] { return udp_tl_masquerade_contact("", 0); });
  int rid = 0;
  const std::string plain = send_register(&rid);
  EXPECT_EQ(std::string::npos, plain.find("198.51.100.7")) << plain;
}

}  // namespace
}  // namespace exosip_test
