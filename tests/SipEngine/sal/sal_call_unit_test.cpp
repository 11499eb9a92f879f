// Call signalling on events and answers built by hand: the received/rport values and the contact
// they make, the origin of an incoming call, and what a REFER's Refer-To leaves in the op.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <eXosip2/eXosip.h>

#include "SipEngine/sal/sal.h"
#include "SipEngine/sal/sal_events.h"
#include "SipEngine/sal/sal_received_address.h"

namespace {

// The caller owns the result. A parse failure is noted with EXPECT because ASSERT cannot be used
// in a function that returns a value.
osip_message_t* parsed(const std::string& text) {
  osip_message_t* message = nullptr;
  osip_message_init(&message);
  EXPECT_EQ(osip_message_parse(message, text.c_str(), text.size()), 0) << text;
  return message;
}

// An empty via leaves out the whole header line, which is not the same as a Via with an empty
// value.
osip_message_t* answer_with_via(const std::string& via) {
  std::string text = "SIP/2.0 200 OK\r\n";
  if (!via.empty()) text += "Via: " + via + "\r\n";
  return parsed(text + "From: <sip:1001@192.0.2.10>;tag=a\r\nTo: <sip:1001@192.0.2.10>;tag=b\r\n"
                       "Call-ID: r@192.0.2.10\r\nCSeq: 1 OPTIONS\r\nContent-Length: 0\r\n\r\n");
}

// The host, port and transport are compared only when result is 0; in the -1 rows they are
// fillers.
struct ReceivedCase {
  const char* name;
  const char* via;  // "" for none
  int result;
  const char* host;
  int port;
  int transport;
  const char* contact;  // the op's contact after the update (unchanged: as set)
};

class ReceivedValues : public ::testing::TestWithParam<ReceivedCase> {};

TEST_P(ReceivedValues, ExtractedAndWrittenIntoTheContact) {
  const ReceivedCase& c = GetParam();
  // The osip parser must be set up before osip_message_parse, and this test starts no full context
  // that could do it.
  parser_init();
  osip_message_t* answer = answer_with_via(c.via);
  ReceivedAddress seen{};
  EXPECT_EQ(extract_received_rport(answer, &seen), c.result);
  if (c.result == 0) {
    EXPECT_STREQ(seen.host, c.host);
    EXPECT_EQ(seen.port, c.port);
    EXPECT_EQ(seen.transport, c.transport);
  }
  // A zeroed context is enough for an op that only has its contact set and rewritten. The op is
  // disposed of before the context goes out of scope.
  SalContext context{};
  SalOp* op = sal_op_create(&context);
  // Set without angle brackets, while a rewritten contact has them, so the expected text also
  // tells whether an update took place.
  sal_op_set_contact(op, "sip:1001@192.0.2.10:5070");
  sal_op_update_contact(op, answer);
  EXPECT_STREQ(sal_op_get_contact(op), c.contact);
  sal_op_dispose(op);
  osip_message_free(answer);
}

INSTANTIATE_TEST_SUITE_P(
    Via, ReceivedValues,
    ::testing::Values(
        ReceivedCase{"RportAndReceived", "SIP/2.0/UDP 192.0.2.10:5070;rport=5066;received=198.51.100.7", 0,
                     "198.51.100.7", 5066, SalTransportUDP, "<sip:1001@198.51.100.7:5066>"},
        ReceivedCase{"Neither", "SIP/2.0/UDP 192.0.2.10:5070", -1, "", 0, 0, "sip:1001@192.0.2.10:5070"},
        ReceivedCase{"RportWithoutValue", "SIP/2.0/UDP 192.0.2.20:5072;rport", 0, "192.0.2.20", 5072,
                     SalTransportUDP, "<sip:1001@192.0.2.20:5072>"},
        ReceivedCase{"ReceivedOnlyWithoutPort", "SIP/2.0/UDP 192.0.2.10;received=198.51.100.7", 0,
                     "198.51.100.7", 5060, SalTransportUDP, "<sip:1001@198.51.100.7>"},
        ReceivedCase{"OverTcp", "SIP/2.0/TCP 192.0.2.10:5070;rport=6000;received=198.51.100.7", 0,
                     "198.51.100.7", 6000, SalTransportTCP, "<sip:1001@198.51.100.7:6000;transport=tcp>"},
        ReceivedCase{"NoVia", "", -1, "", 0, 0, "sip:1001@192.0.2.10:5070"}),
    [](const auto& info) { return info.param.name; });

// A context that records what its call and transfer entries hear.
class SalCallEvents : public ::testing::Test {
 protected:
  // heard and incoming are static and outlive each test, so they are emptied first; ops left from
  // an earlier test would otherwise be disposed of twice.
  void SetUp() override {
    heard.clear();
    incoming.clear();
    context_ = sal_context_new();
    ASSERT_NE(context_, nullptr);
    SalCallbacks callbacks{};
    callbacks.call_received = [](SalOp* op, sdp_message_t*) { incoming.push_back(op); };
    callbacks.ack_received = [](SalOp*) {};
    callbacks.transfer_requested = [](SalContext*, SalOp*, const char* target) { heard.emplace_back(target); };
    callbacks.subscription_closed = [](SalOp*, const char*) {};
    sal_context_set_callbacks(context_, &callbacks);
  }
  void TearDown() override {
    // The ops belong to the context, so they go before it is destroyed. A test that creates its
    // own op adds it to incoming to have it released here.
    for (SalOp* op : incoming) sal_op_dispose(op);
    sal_context_destroy(context_);
  }

  // An event of the stack carrying request (not sent anywhere: it has no transaction).
  static eXosip_event_t* event_for(const std::string& request) {
    // Allocated with calloc, not new, because eXosip_event_free releases it with the C allocator.
    // The zeroed fields stand for everything the event does not carry.
    auto* event = static_cast<eXosip_event_t*>(std::calloc(1, sizeof(eXosip_event_t)));
    event->type = EXOSIP_CALL_INVITE;
    event->cid = 1;
    event->did = 1;
    // The event takes over the message, and eXosip_event_free releases both.
    event->request = parsed(request);
    return event;
  }

  // The method goes into the request line and the CSeq, which must agree. Each header line in
  // extra needs its own CRLF, as it is pasted in just before Content-Length.
  static std::string request(const std::string& method, const std::string& via, const std::string& extra = "") {
    return method + " sip:1001@127.0.0.1 SIP/2.0\r\nVia: " + via +
           "\r\nFrom: <sip:1002@127.0.0.1>;tag=a\r\nTo: <sip:1001@127.0.0.1>\r\nCall-ID: c@127.0.0.1\r\n"
           "CSeq: 1 " + method + "\r\n" + extra + "Content-Length: 0\r\n\r\n";
  }

  // Static because the callbacks are lambdas converted to plain function pointers, which cannot
  // capture the fixture.
  static inline std::vector<std::string> heard;
  static inline std::vector<SalOp*> incoming;
  SalContext* context_ = nullptr;
};

TEST_F(SalCallEvents, OriginOfAnIncomingCallNamesItsTransportUnlessUdp) {
  // In the TCP case the rport value 5064 replaces the Via's 5062 and the transport is named; in
  // the UDP case both ports are 5062 and no transport is added.
  const std::pair<const char*, const char*> cases[] = {
      {"SIP/2.0/UDP 127.0.0.1:5062;rport=5062", "sip:127.0.0.1:5062"},
      {"SIP/2.0/TCP 127.0.0.1:5062;rport=5064", "sip:127.0.0.1:5064;transport=tcp"},
      // Nothing the peer saw: the Via's own host and port, taken as UDP whatever it says.
      {"SIP/2.0/TCP 127.0.0.1:5066", "sip:127.0.0.1:5066"},
  };
  for (const auto& [via, origin] : cases) {
    eXosip_event_t* event = event_for(request("INVITE", via));
    sal_call_process_new(context_, event);
    // Freed before the origin is read, so the op must hold its own copy and not point into the
    // event.
    eXosip_event_free(event);
    ASSERT_FALSE(incoming.empty());
    // Each round adds an op to incoming, so the last one belongs to this case.
    EXPECT_STREQ(sal_op_get_origin(incoming.back()), origin) << via;
  }
}

TEST_F(SalCallEvents, ReplacesInsideTheReferToIsKeptAndTheTargetIsPassedWithoutParameters) {
  SalOp* op = sal_op_create(context_);
  incoming.push_back(op);
  // The Replaces value is escaped because a bare semicolon would end the URI parameter: %40 stands
  // for @, %3B for ; and %3D for =. The extra user=phone shows that the target loses its other
  // parameters too, not just Replaces.
  eXosip_event_t* event = event_for(request(
      "REFER", "SIP/2.0/UDP 127.0.0.1:5062",
      "Refer-To: <sip:carol@127.0.0.1;Replaces=abc%40host%3Bto-tag%3D1%3Bfrom-tag%3D2;user=phone>\r\n"
      "Referred-By: <sip:1002@127.0.0.1>\r\n"));
  sal_process_refer(context_, op, event);
  eXosip_event_free(event);
  EXPECT_STREQ(op->replaces, "abc@host;to-tag=1;from-tag=2");  // unescaped: a Replaces header value
  EXPECT_STREQ(op->referred_by, "<sip:1002@127.0.0.1>");
  // The op has taken Replaces out by the time the entry hears the target, which keeps only the
  // bracketed URI.
  EXPECT_EQ(heard, std::vector<std::string>{"<sip:carol@127.0.0.1>"});
}

// Both outcomes are checked: the transfer entry hears nothing, and the op is left without a
// Replaces value.
TEST_F(SalCallEvents, AReferWithoutReferToReachesNoEntry) {
  SalOp* op = sal_op_create(context_);
  incoming.push_back(op);
  eXosip_event_t* event = event_for(request("REFER", "SIP/2.0/UDP 127.0.0.1:5062"));
  sal_process_refer(context_, op, event);
  eXosip_event_free(event);
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(op->replaces, nullptr);
}

}  // namespace
