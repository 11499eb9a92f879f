// Addresses of the signalling layer: parse, print, parts, ports, parameters.
#include <gtest/gtest.h>

#include <string>

#include "SipEngine/sal/sal.h"

namespace {

// Takes ownership of the text: it is copied and then released with osip_free, so only the results
// of the printing functions may be passed here. A null result becomes "(none)", which lets the
// tables state it as an ordinary string.
std::string text_of(char* text) {
  std::string copy = text ? text : "(none)";
  osip_free(text);
  return copy;
}

// For the getters, whose pointer still belongs to the address: it is copied and not freed, since
// the address is read again afterwards and destroyed later.
std::string part(const char* text) { return text ? text : "(none)"; }

// One input with what it must give back. "(none)" in display or user means that the getter
// returned null, and port is the effective one, 5060 when the input names no port.
struct AddressCase {
  const char* input;
  const char* printed;
  const char* uri;
  const char* display;
  const char* user;
  const char* domain;
  int port;
};

class SalAddressParse : public ::testing::TestWithParam<AddressCase> {};

TEST_P(SalAddressParse, PartsAndTexts) {
  const AddressCase& c = GetParam();
  SalAddress* address = sal_address_new(c.input);
  ASSERT_NE(address, nullptr);
  EXPECT_EQ(text_of(sal_address_as_string(address)), c.printed);
  EXPECT_EQ(text_of(sal_address_uri_as_string(address)), c.uri);
  EXPECT_EQ(part(sal_address_get_display_name(address)), c.display);
  EXPECT_EQ(part(sal_address_get_username(address)), c.user);
  EXPECT_EQ(part(sal_address_get_domain(address)), c.domain);
  EXPECT_EQ(sal_address_get_port(address), c.port);
  // The copy is printed and destroyed separately from its source, so the two must not share
  // storage.
  SalAddress* copy = sal_address_clone(address);
  EXPECT_EQ(text_of(sal_address_as_string(copy)), c.printed);
  sal_address_destroy(copy);
  sal_address_destroy(address);
}

// Printing normalises: a bare URI gains angle brackets and an unquoted display name gains quotes.
// A parameter after the closing bracket, such as tag=abc, stays in the full text but is left out
// of the URI, while transport=udp inside the brackets belongs to both.
INSTANTIATE_TEST_SUITE_P(
    Table, SalAddressParse,
    ::testing::Values(
        AddressCase{"sip:1001@127.0.0.1", "<sip:1001@127.0.0.1>", "sip:1001@127.0.0.1", "(none)", "1001",
                    "127.0.0.1", 5060},
        AddressCase{"\"Li Lei\" <sip:1002@example.org:5070>;tag=abc",
                    "\"Li Lei\" <sip:1002@example.org:5070>;tag=abc", "sip:1002@example.org:5070", "Li Lei",
                    "1002", "example.org", 5070},
        AddressCase{"Bob <sip:bob@example.org;transport=udp>", "\"Bob\" <sip:bob@example.org;transport=udp>",
                    "sip:bob@example.org;transport=udp", "Bob", "bob", "example.org", 5060},
        AddressCase{"<sip:example.org>", "<sip:example.org>", "sip:example.org", "(none)", "(none)",
                    "example.org", 5060}));

TEST(SalAddress, BadInputIsRefused) {
  for (const char* bad : {"", "not an address", "<sip:1001@", "\"unterminated <sip:a@b>", "sip:", "<>"})
    EXPECT_EQ(sal_address_new(bad), nullptr) << bad;
  EXPECT_EQ(sal_address_new(nullptr), nullptr);
}

// 5060 is SIP's default port, so setting it drops ":5070" from the text instead of writing
// ":5060", and the getter still answers 5060. Any other number, such as 40000, is written out.
TEST(SalAddress, PortFiveThousandSixtyIsRemoved) {
  SalAddress* address = sal_address_new("sip:1001@127.0.0.1:5070");
  sal_address_set_port(address, 5060);
  EXPECT_EQ(text_of(sal_address_uri_as_string(address)), "sip:1001@127.0.0.1");
  EXPECT_EQ(sal_address_get_port(address), 5060);
  sal_address_set_port(address, 40000);
  EXPECT_EQ(text_of(sal_address_uri_as_string(address)), "sip:1001@127.0.0.1:40000");
  sal_address_destroy(address);
}

TEST(SalAddress, SettersCleanAndParameters) {
  SalAddress* address = sal_address_new("\"A\" <sip:1001@127.0.0.1;transport=udp;lr>;tag=x");
  // Removes the URI parameters (transport, lr) as well as the header parameter (tag), and keeps
  // the display name.
  sal_address_clean(address);
  EXPECT_EQ(text_of(sal_address_as_string(address)), "\"A\" <sip:1001@127.0.0.1>");
  // An empty name removes the display name together with its quotes.
  sal_address_set_display_name(address, "");
  sal_address_set_username(address, "1003");
  sal_address_set_domain(address, "example.org");
  sal_address_set_param(address, "transport", "tcp");
  // Setting a name twice replaces the value: the text ends with one transport=udp, not with tcp
  // and udp side by side.
  sal_address_set_param(address, "transport", "udp");
  // A null value gives a parameter without "=", printed as ";lr".
  sal_address_set_param(address, "lr", nullptr);
  EXPECT_EQ(text_of(sal_address_as_string(address)), "<sip:1003@example.org;transport=udp;lr>");
  sal_address_destroy(address);
}

TEST(SalTransport, NamesBothWays) {
  EXPECT_STREQ(sal_transport_name(SalTransportUDP), "udp");
  EXPECT_STREQ(sal_transport_name(SalTransportTLS), "tls");
  EXPECT_EQ(sal_transport_name(7), nullptr);
  EXPECT_EQ(sal_transport_from_name("TLS"), SalTransportTLS);
  EXPECT_EQ(sal_transport_from_name("Tcp"), SalTransportTCP);
  // Name lookup ignores case, and an unknown name falls back to UDP, so a caller cannot tell
  // "sctp" from "udp" by the result.
  EXPECT_EQ(sal_transport_from_name("sctp"), SalTransportUDP);
}

}  // namespace
