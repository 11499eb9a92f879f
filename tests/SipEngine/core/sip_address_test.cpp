/*
 * Drives the SIP address functions through parsing, printing, changing and comparing, using fixed
 * texts and the exact output expected for each. An address is made from text by sip_address_new,
 * read or altered in place, printed, and handed back with sip_address_destroy. Printed texts are
 * heap strings, so take copies them into a std::string and frees them before they are compared.
 */
#include "SipEngine/core/sip_address.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// A null text becomes "(none)", because building a std::string from a null pointer is undefined; a
// failed print then shows up as an ordinary mismatch.
std::string take(char* text) {
  std::string out = text ? text : "(none)";
  osip_free(text);
  return out;
}

// A null display or user means the getter must return null: EXPECT_STREQ matches null only with
// null, not with an empty string.
struct Parsed {
  const char* text;
  const char* display;
  const char* user;
  const char* domain;
  const char* uri;
  const char* printed;
};

TEST(SipAddress, ParseAndPrint) {
  const Parsed cases[] = {
      {"sip:alice@example.org", nullptr, "alice", "example.org", "sip:alice@example.org", "<sip:alice@example.org>"},
      {"\"Alice Smith\" <sip:alice@example.org:5070;transport=udp>;tag=abc", "Alice Smith", "alice",
       "example.org", "sip:alice@example.org:5070;transport=udp",
       "\"Alice Smith\" <sip:alice@example.org:5070;transport=udp>;tag=abc"},
      {"Bob <sip:bob@10.0.0.1>", "Bob", "bob", "10.0.0.1", "sip:bob@10.0.0.1", "\"Bob\" <sip:bob@10.0.0.1>"},
      {"<sip:127.0.0.1:5090>", nullptr, nullptr, "127.0.0.1", "sip:127.0.0.1:5090", "<sip:127.0.0.1:5090>"},
  };
  for (const Parsed& c : cases) {
    SIPAddress* address = sip_address_new(c.text);
    ASSERT_NE(address, nullptr) << c.text;
    EXPECT_STREQ(sip_address_get_display_name(address), c.display) << c.text;
    EXPECT_STREQ(sip_address_get_username(address), c.user) << c.text;
    EXPECT_STREQ(sip_address_get_domain(address), c.domain) << c.text;
    EXPECT_EQ(take(sip_address_as_string_uri_only(address)), c.uri);
    EXPECT_EQ(take(sip_address_as_string(address)), c.printed);
    SIPAddress* copy = sip_address_clone(address);
    // The clone must print the same text as its source, including the tag behind the bracket in
    // the second case.
    EXPECT_EQ(take(sip_address_as_string(copy)), c.printed);
    sip_address_destroy(copy);
    sip_address_destroy(address);
  }
}

TEST(SipAddress, BadInputIsRefused) {
  // The refused texts are an empty one, one whose angle bracket is not closed, and one whose quote
  // is not closed.
  for (const char* text : {"", "<sip:alice@example.org", "\"unterminated <sip:a@b>"}) {
    SIPAddress* address = sip_address_new(text);
    EXPECT_EQ(address, nullptr) << text;
    sip_address_destroy(address);
  }
  EXPECT_EQ(sip_address_new(nullptr), nullptr);
}

TEST(SipAddress, CleanDropsAddressAndUriParameters) {
  SIPAddress* address = sip_address_new("\"A\" <sip:a@example.org:5070;transport=tcp;lr>;tag=1;expires=3");
  ASSERT_NE(address, nullptr);
  sip_address_clean(address);
  EXPECT_EQ(take(sip_address_as_string(address)), "\"A\" <sip:a@example.org:5070>");
  sip_address_destroy(address);
}

TEST(SipAddress, Setters) {
  SIPAddress* address = sip_address_new("\"A\" <sip:a@example.org:5070>");
  ASSERT_NE(address, nullptr);
  // 5060 is the default SIP port, so the printed URI drops it: port 5070 becomes 5060 and the text
  // ends at the domain. Port 6000 below is printed again.
  sip_address_set_port(address, 5060);
  EXPECT_EQ(take(sip_address_as_string_uri_only(address)), "sip:a@example.org");
  sip_address_set_port(address, 6000);
  sip_address_set_domain(address, "127.0.0.1");
  sip_address_set_username(address, "queryaccount");
  EXPECT_EQ(take(sip_address_as_string_uri_only(address)), "sip:queryaccount@127.0.0.1:6000");
  // An empty name removes the display name: the getter gives null and the printed address has no
  // quotes before the bracket.
  sip_address_set_display_name(address, "");
  EXPECT_EQ(sip_address_get_display_name(address), nullptr);
  EXPECT_EQ(take(sip_address_as_string(address)), "<sip:queryaccount@127.0.0.1:6000>");
  sip_address_set_display_name(address, "Query \"Q\"");
  EXPECT_STREQ(sip_address_get_display_name(address), "Query \"Q\"");
  sip_address_destroy(address);
}

TEST(SipAddress, WeakEqualIgnoresDisplayNameTagAndScheme) {
  struct Case { const char* a; const char* b; bool equal; } cases[] = {
      {"\"A\" <sip:alice@example.org>;tag=1", "<sip:alice@example.org>;tag=2", true},
      {"sip:alice@example.org", "sip:alice@example.org:5060", true},
      {"sip:alice@example.org", "sips:alice@example.org", true},
      {"sip:alice@example.org", "sip:alice@example.org:5070", false},
      {"sip:alice@example.org", "sip:bob@example.org", false},
      {"sip:example.org", "sip:alice@example.org", false},
      {"sip:alice@example.org", "sip:alice@example.net", false},
  };
  for (const Case& c : cases) {
    SIPAddress* a = sip_address_new(c.a);
    SIPAddress* b = sip_address_new(c.b);
    ASSERT_TRUE(a && b) << c.a << " / " << c.b;
    EXPECT_EQ(sip_address_weak_equal(a, b), c.equal) << c.a << " / " << c.b;
    sip_address_destroy(a);
    sip_address_destroy(b);
  }
}

}  // namespace
