// The stack prints plain messages itself: its text must be libosip2's byte for byte, and anything
// it does not know is left to libosip2.
#include <cstring>

#include <gtest/gtest.h>

#include "exosip_internal.h"
#include "print_check.h"

namespace exosip_test {
namespace {

// The base text of the cases below, which change it by searching for exact pieces. Editing a line
// here means checking the search strings that refer to it.
const std::string kOptions =
    "OPTIONS sip:probe@127.0.0.1:5060 SIP/2.0\r\n"
    "Via: SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bKbench1;rport=5070;received=127.0.0.1\r\n"
    "From: <sip:bench@127.0.0.1>;tag=b1\r\n"
    "To: <sip:probe@127.0.0.1>\r\n"
    "Call-ID: bench1@127.0.0.1\r\n"
    "CSeq: 1 OPTIONS\r\n"
    "Max-Forwards: 70\r\n"
    "Content-Length: 0\r\n\r\n";

// Replaces the first occurrence only and returns the text unchanged when the piece is not found.
// Calls can be nested, as text is taken and returned by value.
std::string with(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Owns one parsed message and frees it at the end of the scope. When parsing fails, sip is null,
// so a test must check it before use.
struct Parsed {
  osip_message_t* sip = nullptr;
  explicit Parsed(const std::string& text) {
    // A local static is initialised once, so the parser tables are set up by the first object and
    // before its message is parsed.
    static const int parser_ready = parser_init();  // eXosip_init does this in the stack
    (void)parser_ready;
    osip_message_init(&sip);
    if (osip_message_parse(sip, text.data(), text.size()) != 0) {
      osip_message_free(sip);
      sip = nullptr;
    }
  }
  ~Parsed() { osip_message_free(sip); }
};

struct TextCase {
  const char* name;
  std::string text;
  // True when the stack's own printer must handle the message, false when it must decline and
  // leave the text to libosip2.
  bool expect_plain;
};

class MessageTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(MessageTextTest, IsLibosip2sText) {
  Parsed parsed(GetParam().text);
  ASSERT_NE(nullptr, parsed.sip);
  const PrintCheck check = print_both(parsed.sip);
  // Checked apart from the text, because a message left to libosip2 gives equal texts anyway.
  // Without this line, a printer that declined everything would still pass.
  EXPECT_EQ(GetParam().expect_plain, check.plain);
  EXPECT_EQ(check.libosip2, check.ours);
}

// A plain message may have display names, tags, several Vias, unknown headers, or Allow and Accept
// without parameters. Compact names and odd spacing do not matter, since they are gone after
// parsing. Escapes in the user, IPv6 hosts, URI headers, a Contact, a body or status 700 must make
// the printer decline. TwoViasAndAComment replaces "From:" by a whole Via line plus "From:", which
// puts the second Via between the first one and From.
INSTANTIATE_TEST_SUITE_P(
    Messages, MessageTextTest,
    ::testing::Values(
        TextCase{"PlainOptions", kOptions, true},
        TextCase{"CompactNamesAndOddSpacing",
                 with(with(kOptions, "From: <sip:bench", "f:<sip:bench"), "Call-ID: ", "i:   "), true},
        TextCase{"DisplayNamesTagsAndUriParams",
                 with(with(kOptions, "From: <sip:bench@127.0.0.1>", "From: \"Bench Mark\" <sip:+8613@127.0.0.1;user=phone>"),
                      "To: <sip:probe@127.0.0.1>", "To: probe <sip:probe@example.com:5062;transport=udp>;x"),
                 true},
        TextCase{"TwoViasAndAComment",
                 with(kOptions, "From:", "Via: SIP/2.0/UDP 192.0.2.1:5062;branch=z9hG4bKp;maddr=192.0.2.2 (proxy)\r\nFrom:"),
                 true},
        TextCase{"OtherHeadersAllowAccept",
                 with(kOptions, "Max-Forwards: 70\r\n",
                      "Max-Forwards: 70\r\nX-Empty:\r\nuser-agent: sipp\r\nAllow: INVITE, ACK\r\nAccept: application/sdp\r\n"),
                 true},
        TextCase{"EscapedUserIsPrintedAsLibosip2Does", with(kOptions, "sip:bench@", "sip:b%41n%20ch@"), false},
        TextCase{"Ipv6ViaHost", with(kOptions, "UDP 127.0.0.1:5070", "UDP [::1]:5070"), false},
        TextCase{"UriParameterLibosip2LeavesOut", with(kOptions, "<sip:probe@127.0.0.1>", "<sip:probe@127.0.0.1;x-obr;lr>"),
                 false},
        TextCase{"UriHeaders", with(kOptions, "<sip:probe@127.0.0.1>", "<sip:probe@127.0.0.1?subject=x>"), false},
        TextCase{"AcceptWithParameters", with(kOptions, "Max-Forwards", "Accept: application/sdp;level=1\r\nMax-Forwards"), false},
        TextCase{"Contact", with(kOptions, "Max-Forwards", "Contact: <sip:bench@127.0.0.1:5070>\r\nMax-Forwards"), false},
        TextCase{"Body",
                 with(kOptions, "Content-Length: 0\r\n\r\n", "Content-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello"),
                 false},
        TextCase{"StatusLibosip2DoesNotPrint", with(kOptions, "OPTIONS sip:probe@127.0.0.1:5060 SIP/2.0", "SIP/2.0 700 Odd"),
                 false},
        TextCase{"Answer", with(with(kOptions, "OPTIONS sip:probe@127.0.0.1:5060 SIP/2.0", "SIP/2.0 486 Busy Here"),
                                "To: <sip:probe@127.0.0.1>", "To: <sip:probe@127.0.0.1>;tag=x9"),
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

// The answers the stack builds, as the engine sends them.
TEST(MessageTextAnswerTest, BuiltAnswersArePrintedPlainAndAsLibosip2Does) {
  Parsed request(kOptions);
  ASSERT_NE(nullptr, request.sip);
  for (const int status : {100, 200, 404, 501}) {
    osip_message_t* answer = nullptr;
    ASSERT_EQ(0, exosip::answer_build(&answer, request.sip, status));
    // Only the 200 gets Allow and Accept, so the loop covers answers with and without these
    // headers.
    if (status == 200) {
      osip_message_set_allow(answer, "INVITE, ACK, BYE, CANCEL, OPTIONS, MESSAGE, SUBSCRIBE, NOTIFY, INFO");
      osip_message_set_accept(answer, "application/sdp");
    }
    const PrintCheck check = print_both(answer);
    EXPECT_TRUE(check.plain) << status;
    EXPECT_EQ(check.libosip2, check.ours);
    // Printed by libosip2 once, the message carries its text: the same comes back.
    const PrintCheck again = print_both(answer);
    // The first print_both ended with libosip2's printer, so the second call finds the stored text
    // and the stack's printer must step aside.
    EXPECT_FALSE(again.plain);
    EXPECT_EQ(check.ours, again.ours);
    // print_both does not take the message over, so each round frees its own answer.
    osip_message_free(answer);
  }
}

}  // namespace
}  // namespace exosip_test
