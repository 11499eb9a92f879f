// The incoming path with hand-written datagrams: bad input is dropped without harm, the top
// Via is marked with the real source, and answers go back to it.
#include <atomic>

#include <gtest/gtest.h>

#include <eXosip2/eXtl.h>

#include "raw_peer.h"
#include "stack_fixture.h"

namespace exosip_test {
namespace {

// Adds a hand-driven UDP peer to the running stack, so the tests choose the exact bytes that
// arrive and see the exact bytes that come back.
class IncomingTest : public StackTest {
 protected:
  // The stack still works: a good request after the bad input arrives as usual.
  void expect_still_serving() {
    ASSERT_TRUE(peer_.send_to(port(), sample_request("OPTIONS", peer_.port(), port(), "alive")));
    Event request = wait_for(EXOSIP_MESSAGE_NEW, 2000);
    ASSERT_TRUE(request);
    // libosip2 splits the Call-ID at the @ into number and host, so both halves are joined again
    // before comparing. The id shows that this event belongs to the good request and not to the
    // input before it.
    EXPECT_EQ("alive@127.0.0.1", std::string(request->request->call_id->number) + "@" +
                                     request->request->call_id->host);
  }

  RawPeer peer_;
};

// The datagram is a std::string because some inputs hold NUL bytes, which a C string would cut
// short.
struct BadInput {
  const char* name;
  std::string datagram;
};

// Most inputs are the good request with one thing broken, so a drop can be put down to that one
// defect. The ports 5999 and 5998 are only text here: the list is built before a fixture with real
// ports exists.
std::vector<BadInput> bad_inputs() {
  const std::string good = sample_request("OPTIONS", 5999, 5998, "bad");
  std::string random(700, '\0');
  // A fixed formula keeps the bytes the same in each run. The step 7919 is 239 modulo 256, an odd
  // number, so all 256 byte values occur: index 0 gives 13, index 1 gives 252.
  for (size_t i = 0; i < random.size(); ++i) random[i] = char((i * 7919 + 13) & 0xFF);
  // The filler is 64512 bytes. With the 10 bytes of header name and line end, 985 bytes remain for
  // the rest of the request under the IPv4 UDP payload limit of 65507.
  std::string huge = good;
  // as large as a UDP datagram gets
  huge.insert(good.find("Max-Forwards"), "X-Huge: " + std::string(63 * 1024, 'h') + "\r\n");
  std::string no_call_id = good;
  // Erasing from Call-ID up to CSeq takes the line end along, so the other headers stay well
  // formed. This needs CSeq to follow Call-ID directly in the sample request.
  no_call_id.erase(no_call_id.find("Call-ID"), no_call_id.find("CSeq") - no_call_id.find("Call-ID"));
  std::string cseq_mismatch = good;
  cseq_mismatch.replace(cseq_mismatch.find("CSeq: 7 OPTIONS"), 15, "CSeq: 7 INVITE");
  std::string empty_from_tag = good;
  empty_from_tag.replace(empty_from_tag.find("tag=p1"), 6, "tag=");
  std::string bad_status = "SIP/2.0 999 Odd\r\n" + good.substr(good.find("Via"));
  // NulInside passes its length, 26, because the string would otherwise end at the embedded NUL
  // after 8 characters.
  return {{"RandomBytes", random},
          {"Truncated", good.substr(0, good.size() / 2)},
          {"HeaderOf63KiB", huge},
          {"NoCallId", no_call_id},
          {"CSeqMethodMismatch", cseq_mismatch},
          {"StatusOutOfRange", bad_status},
          {"EmptyFromTag", empty_from_tag},
          {"ShortDatagram", "\r\n\r\n"},
          {"NulInside", std::string("OPTIONS \0sip:x SIP/2.0\r\n\r\n", 26)}};
}

class BadInputTest : public IncomingTest, public ::testing::WithParamInterface<BadInput> {};

TEST_P(BadInputTest, IsDroppedWithoutEventOrAnswer) {
  ASSERT_TRUE(peer_.send_to(port(), GetParam().datagram));
  // This wait also gives the stack time to answer, which is why the receive below can use a
  // timeout of zero. Swapping the two checks would weaken the second one.
  EXPECT_FALSE(next_event(300));
  EXPECT_EQ("", peer_.receive(0));
  expect_still_serving();
}

INSTANTIATE_TEST_SUITE_P(Inputs, BadInputTest, ::testing::ValuesIn(bad_inputs()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IncomingTest, HugeTextHandedDirectlyIsRefused) {
  std::string huge = sample_request("OPTIONS", peer_.port(), port(), "direct");
  // 70 KiB is more than a UDP datagram can carry, so this text cannot come through the socket and
  // is passed straight to the handler instead.
  huge.insert(huge.find("Max-Forwards"), "X-Huge: " + std::string(70 * 1024, 'h') + "\r\n");
  EXPECT_NE(0, _eXosip_handle_incoming_message(huge.data(), huge.size(), -1, const_cast<char*>("127.0.0.1"),
                                               peer_.port()));
  EXPECT_FALSE(next_event(100));
}

struct ViaCase {
  const char* name;
  std::string via_params;
  std::string sent_by;          // host written in the Via
  std::string expect_received;  // "<absent>" when none
  // True means rport must hold the peer's real port, false that the parameter must be missing.
  bool expect_rport_filled;
};

class ViaTest : public IncomingTest, public ::testing::WithParamInterface<ViaCase> {};

TEST_P(ViaTest, TopViaCarriesTheRealSource) {
  std::string request = sample_request("MESSAGE", peer_.port(), port(), "via", GetParam().via_params);
  // Replaces the 13 characters of the transport and host in the first match, the top Via; the port
  // behind them stays as it was.
  request.replace(request.find("UDP 127.0.0.1"), 13, "UDP " + GetParam().sent_by);
  ASSERT_TRUE(peer_.send_to(port(), request));
  Event event = wait_for(EXOSIP_MESSAGE_NEW, 2000);
  ASSERT_TRUE(event);
  EXPECT_EQ(GetParam().expect_received, via_param(event->request, "received"));
  EXPECT_EQ(GetParam().expect_rport_filled ? std::to_string(peer_.port()) : "<absent>",
            via_param(event->request, "rport"));
  // The answer reaches the real source, whatever the Via claimed.
  ASSERT_EQ(0, locked([&] { return eXosip_message_send_answer(event->tid, 200, nullptr); }));
  const std::string answer = peer_.receive(2000);
  // rfind with position 0 can match only at the start, so a result of 0 means the answer begins
  // with this status line.
  EXPECT_EQ(0u, answer.rfind("SIP/2.0 200 OK\r\n", 0)) << answer;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViaTest,
    ::testing::Values(ViaCase{"SameHostNoRport", "", "127.0.0.1", "<absent>", false},
                      ViaCase{"SameHostEmptyRport", ";rport", "127.0.0.1", "127.0.0.1", true},
                      ViaCase{"OtherHostEmptyRport", ";rport", "192.0.2.9", "127.0.0.1", true},
                      ViaCase{"ForgedReceivedReplaced", ";received=10.1.1.1;rport", "192.0.2.9", "127.0.0.1", true},
                      ViaCase{"ForgedRportReplaced", ";rport=1", "127.0.0.1", "127.0.0.1", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A branch without the RFC 3261 cookie leaves the match to libosip2, which compares the request.
class RetransmissionTest : public IncomingTest, public ::testing::WithParamInterface<const char*> {};

// Sends the same bytes three times: the first makes the event, the second arrives while no answer
// exists yet and must stay silent, the third arrives after the answer and must bring it again
// without a call from the test.
TEST_P(RetransmissionTest, IsAbsorbedAndGetsTheSameAnswer) {
  std::string request = sample_request("OPTIONS", peer_.port(), port(), "again");
  // The 19 characters are the whole branch parameter of the sample. The first test value puts the
  // same branch back, the second has no z9hG4bK prefix.
  request.replace(request.find("branch=z9hG4bKagain"), 19, std::string("branch=") + GetParam());
  ASSERT_TRUE(peer_.send_to(port(), request));
  Event event = wait_for(EXOSIP_MESSAGE_NEW, 2000);
  ASSERT_TRUE(event);
  ASSERT_TRUE(peer_.send_to(port(), request));
  EXPECT_FALSE(next_event(300)) << "a retransmission is no new request";
  ASSERT_EQ(0, locked([&] { return eXosip_options_send_answer(event->tid, 200, nullptr); }));
  const std::string first = peer_.receive(2000);
  ASSERT_EQ(0u, first.rfind("SIP/2.0 200 OK\r\n", 0)) << first;
  ASSERT_TRUE(peer_.send_to(port(), request));
  EXPECT_EQ(first, peer_.receive(2000)) << "the completed transaction repeats its answer";
}

INSTANTIATE_TEST_SUITE_P(Branches, RetransmissionTest, ::testing::Values("z9hG4bKagain", "1f2e3d"));

// The event takes the request; the transaction answers from what it kept, also after the caller
// freed the event.
TEST_F(IncomingTest, AnswerAfterTheEventIsFreedCopiesTheRequestHeaders) {
  std::string request = sample_request("MESSAGE", peer_.port(), port(), "kept");
  // The extra Via goes in before From, so it stands below the peer's own Via as if a proxy had
  // passed the request on. The answer must keep that order.
  request.insert(request.find("From:"), "Via: SIP/2.0/UDP 192.0.2.7:5062;branch=z9hG4bKproxy\r\n");
  // Cuts the sample at its empty Content-Length and appends a text body of 5 bytes, matching the
  // new length.
  request = request.substr(0, request.find("Content-Length: 0")) + "Content-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello";
  ASSERT_TRUE(peer_.send_to(port(), request));
  Event event = wait_for(EXOSIP_MESSAGE_NEW, 2000);
  ASSERT_TRUE(event);
  osip_body_t* body = nullptr;
  osip_message_get_body(event->request, 0, &body);
  ASSERT_NE(nullptr, body);
  EXPECT_EQ("hello", std::string(body->body, body->length));
  // The id must be copied out first, since the reset frees the event that holds it.
  const int tid = event->tid;
  event.reset();
  ASSERT_EQ(0, locked([&] { return eXosip_message_send_answer(tid, 200, nullptr); }));
  const std::string answer = peer_.receive(2000);
  const size_t first_via = answer.find("Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(peer_.port()) + ";branch=z9hG4bKkept");
  const size_t second_via = answer.find("Via: SIP/2.0/UDP 192.0.2.7:5062;branch=z9hG4bKproxy\r\n");
  ASSERT_NE(std::string::npos, first_via) << answer;
  EXPECT_LT(first_via, second_via) << answer;
  // The request's To has no tag, so the one looked for here must have been added by the stack.
  for (const char* header : {"From: <sip:peer@127.0.0.1:", ";tag=p1\r\n", "Call-ID: kept@127.0.0.1\r\n", "CSeq: 7 MESSAGE\r\n",
                             "To: <sip:probe@127.0.0.1>;tag="}) {
    EXPECT_NE(std::string::npos, answer.find(header)) << header << "\n" << answer;
  }
}

// The first answer is the one the transaction kept ready; a later one copies the last sent.
TEST_F(IncomingTest, ProvisionalThenFinalAnswerCarryTheSameHeaders) {
  ASSERT_TRUE(peer_.send_to(port(), sample_request("MESSAGE", peer_.port(), port(), "twice")));
  Event event = wait_for(EXOSIP_MESSAGE_NEW, 2000);
  ASSERT_TRUE(event);
  ASSERT_EQ(0, locked([&] { return eXosip_message_send_answer(event->tid, 100, nullptr); }));
  const std::string trying = peer_.receive(2000);
  ASSERT_EQ(0u, trying.rfind("SIP/2.0 100 Trying\r\n", 0)) << trying;
  // The line end directly after the closing bracket is what proves that no tag follows.
  EXPECT_NE(std::string::npos, trying.find("To: <sip:probe@127.0.0.1>\r\n")) << "no tag on a 100";
  ASSERT_EQ(0, locked([&] { return eXosip_message_send_answer(event->tid, 202, nullptr); }));
  const std::string accepted = peer_.receive(2000);
  ASSERT_EQ(0u, accepted.rfind("SIP/2.0 202 Accepted\r\n", 0)) << accepted;
  for (const std::string& header : {std::string("Via: SIP/2.0/UDP 127.0.0.1:") + std::to_string(peer_.port()),
                                    std::string("To: <sip:probe@127.0.0.1>;tag="), std::string("Call-ID: twice@127.0.0.1"),
                                    std::string("CSeq: 7 MESSAGE")}) {
    EXPECT_NE(std::string::npos, accepted.find(header)) << header << "\n" << accepted;
  }
  EXPECT_NE(0, locked([&] { return eXosip_message_send_answer(event->tid, 200, nullptr); })) << "already answered";
}

std::atomic<int> hooked_messages{0};
std::string hooked_call_id;  // written by the worker before the event is queued

void count_incoming(osip_message_t* message) {
  // The string is written before the counter goes up. The test reads both after the event has
  // arrived.
  hooked_call_id = message->call_id->number;
  ++hooked_messages;
}

TEST_F(IncomingTest, IncomingMessageHookSeesEveryParsedMessage) {
  eXosip_set_incoming_message_hook(count_incoming);
  // Sent first, so that it has been handled by the time the good request makes its event; the
  // count of 1 then shows that the hook was not called for it.
  ASSERT_TRUE(peer_.send_to(port(), "garbage that does not parse"));
  ASSERT_TRUE(peer_.send_to(port(), sample_request("OPTIONS", peer_.port(), port(), "hooked")));
  Event event = wait_for(EXOSIP_MESSAGE_NEW, 2000);
  // Removed before the assertion, because a failing ASSERT returns at once and would leave the
  // hook installed for later tests.
  eXosip_set_incoming_message_hook(nullptr);
  ASSERT_TRUE(event);
  EXPECT_EQ(1, hooked_messages.load());
  EXPECT_EQ("hooked", hooked_call_id);
}

TEST_F(IncomingTest, RequestForAnUnknownDialogGets481) {
  std::string request = sample_request("INFO", peer_.port(), port(), "nodialog");
  // A tag in To marks a request as belonging to an existing dialog. The stack knows none with this
  // tag, so it answers by itself and the application gets no event.
  request.replace(request.find("To: <sip:probe@127.0.0.1>"), 25, "To: <sip:probe@127.0.0.1>;tag=gone");
  ASSERT_TRUE(peer_.send_to(port(), request));
  const std::string answer = peer_.receive(2000);
  EXPECT_EQ(0u, answer.rfind("SIP/2.0 481 ", 0)) << answer;
  EXPECT_FALSE(next_event(100));
}

}  // namespace
}  // namespace exosip_test
