// Options of the UDP transport: keep-alives to the registrar, the public port learned from
// rport, and a masquerade address in Via and Contact. The registrar is a plain socket.
#include <atomic>
#include <chrono>

#include <eXosip2/eXtl.h>
#include <gtest/gtest.h>

#include "raw_registrar_test.h"

namespace exosip_test {
namespace {

class TransportOptionsTest : public RawRegistrarTest {
 protected:
  // Keep-alives the registrar receives within ms.
  int keepalives_within(int ms) {
    int count = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      const std::string datagram = registrar_.receive(20);
      // Only a datagram that is exactly a double CRLF counts; SIP messages arriving in the window
      // are read and dropped.
      if (datagram == "\r\n\r\n") ++count;
    }
    return count;
  }
};

TEST_F(TransportOptionsTest, KeepAlivesGoToTheRegistrarWhileTheOptionIsOn) {
  int interval_ms = 100;
  ASSERT_EQ(0, eXosip_set_option(EXOSIP_OPT_UDP_KEEP_ALIVE, &interval_ms));
  register_accepted();
  // At one per 100 ms about six fit into 650 ms; asking for four leaves room for a slow run.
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

  // The learned port can only show in a request built after the answer that taught it, hence a
  // second REGISTER.
  const std::string refresh = send_register(&rid);
  // The colon and semicolon tie the match to the port after the Via's host; a parameter such as
  // rport=40000 would not match.
  EXPECT_NE(std::string::npos, header_line(refresh, "Via").find(":40000;")) << refresh;
  // The registrar's host has learned account information: the Contact carries it.
  EXPECT_NE(std::string::npos, header_line(refresh, "Contact").find("192.0.2.5:40000")) << refresh;
}

TEST_F(TransportOptionsTest, AnAnswerToNoRequestOfOursTeachesNothing) {
  int on = 1;
  ASSERT_EQ(0, eXosip_set_option(EXOSIP_OPT_UDP_LEARN_PORT, &on));
  // Well formed, and with the same received and rport values that teach the port in the test
  // above, but it answers an OPTIONS request the stack never sent.
  const std::string forged = answer_for(sample_request("OPTIONS", port(), registrar_.port(), "forged", ""), "200 OK",
                                        "", ";received=192.0.2.5;rport=40000");
  registrar_.send_to(port(), forged);
  // Besides checking that no event is raised, the wait gives the stack time to read the datagram
  // before the port is looked at.
  EXPECT_FALSE(next_event(200));
  char ip[64];
  char public_port[16];
  locked([&] { return udp_tl_get_masquerade_contact(ip, sizeof ip, public_port, sizeof public_port); });
  // With nothing learned, the reported port is still the local one.
  EXPECT_EQ(std::to_string(port()), public_port);
}

// The registrar answers as in PublicPortIsLearnedFromRport, but the option is not set here, so the
// refresh must keep the local port in its Via.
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
  // Starting from 0 again, as the first REGISTER did, keeps the two requests alike except for the
  // masquerade setting.
  int rid = 0;
  const std::string plain = send_register(&rid);
  EXPECT_EQ(std::string::npos, plain.find("198.51.100.7")) << plain;
}

// A Contact that removes an old binding names that binding: masquerading it would remove the
// binding the same REGISTER makes.
TEST_F(TransportOptionsTest, MasqueradeLeavesTheContactOfARemovedBinding) {
  locked([] { return udp_tl_masquerade_contact("198.51.100.7", 5099); });
  const bool sent = locked([&] {
    osip_message_t* reg = nullptr;
    const int rid = eXosip_register_build_initial_register("sip:1001@127.0.0.1", registrar_uri().c_str(), nullptr,
                                                           60, &reg);
    // Adds a second Contact beside the one the builder made for the new binding; expires=0 asks
    // the registrar to remove the address it names.
    osip_message_set_contact(reg, "<sip:1001@192.0.2.9:5070>;expires=0");
    return rid > 0 && eXosip_register_send_register(rid, reg) == 0;
  });
  ASSERT_TRUE(sent);
  const std::string request = registrar_.receive(2000);
  // Matching through the line end shows that the new binding's Contact has the masquerade address
  // and no expires=0, which must stay with the old binding.
  EXPECT_NE(std::string::npos, request.find("Contact: <sip:1001@198.51.100.7:5099>\r\n")) << request;
  EXPECT_NE(std::string::npos, request.find("Contact: <sip:1001@192.0.2.9:5070>;expires=0\r\n")) << request;
  locked([] { return udp_tl_masquerade_contact("", 0); });
}

// Atomic because the stack's own thread can run the operations while the test reads the counts.
// They are not reset, so later checks compare against a snapshot.
std::atomic<int> framed_sends{0};
std::atomic<int> framed_reads{0};

// Counts the call, then hands it to the stack's plain UDP send, so real traffic flows while the
// count proves the replacement was used.
int counting_send(osip_transaction_t* tr, osip_message_t* sip, char* host, int port, int socket) {
  ++framed_sends;
  return udp_tl_send_message(tr, sip, host, port, socket);
}

// Counts calls rather than datagrams, then reads as the plain transport does.
int counting_read(fd_set* ready) {
  ++framed_reads;
  return udp_tl_read_message(ready);
}

TEST_F(TransportOptionsTest, ReplacedDatagramOperationsCarryTrafficAndOutliveAReset) {
  // A destructor restores the plain operations even when a failed ASSERT returns early; otherwise
  // later tests in the process would run through the counters.
  struct PlainAgain {
    ~PlainAgain() { eXtl_udp_set_datagram_ops(nullptr, nullptr, nullptr); }
  } plain_again;
  eXtl_udp_set_datagram_ops(counting_read, counting_send, nullptr);
  register_accepted();
  EXPECT_GE(framed_sends.load(), 1);
  EXPECT_GE(framed_reads.load(), 1);

  // The core resets the stack on a network change; the framing stays.
  eXosip_quit();
  ASSERT_EQ(0, eXosip_init());
  // Listens on the same port as before, which port() still names.
  ASSERT_EQ(0, eXosip_listen_addr(IPPROTO_UDP, "127.0.0.1", port(), AF_INET, 0));
  // Taken after the restart, so the growth checked below cannot come from the traffic before it.
  const int sends_before = framed_sends;
  int rid = 0;
  EXPECT_FALSE(send_register(&rid).empty());
  EXPECT_GT(framed_sends.load(), sends_before);

  eXtl_udp_set_datagram_ops(nullptr, nullptr, nullptr);
  // Taken after the switch back, so an unchanged count shows that the next REGISTER bypassed
  // counting_send.
  const int sends_plain = framed_sends;
  rid = 0;
  EXPECT_FALSE(send_register(&rid, 0).empty());
  EXPECT_EQ(sends_plain, framed_sends.load());
}

}  // namespace
}  // namespace exosip_test
