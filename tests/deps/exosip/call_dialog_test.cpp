// Dialog mechanics against a hand-written peer on a raw UDP socket: the route set of a loose
// or strict router, a repeated INVITE after our 200 and a repeated 200 of ours, finding a call
// by Replaces, an un-SUBSCRIBE, and requests for dialogs that do not exist.
#include <gtest/gtest.h>

#include "call_driver.h"
#include "raw_peer.h"

namespace exosip_test {
namespace {

// The tag of the To header of a datagram.
std::string to_tag_of(const std::string& datagram) {
  const size_t tag = datagram.find(";tag=", datagram.find("\r\nTo:"));
  if (tag == std::string::npos) return {};
  return datagram.substr(tag + 5, datagram.find_first_of("\r;>", tag + 5) - tag - 5);
}

// The first line of a datagram and the value of its CSeq, as "SIP/2.0 200 OK for 3 BYE".
std::string answer_summary(const std::string& datagram) {
  const size_t cseq = datagram.find("CSeq: ");
  if (cseq == std::string::npos) return datagram;
  return datagram.substr(0, datagram.find("\r\n")) + " for " +
         datagram.substr(cseq + 6, datagram.find("\r\n", cseq) - cseq - 6);
}

class CallDialogTest : public StackTest {
 protected:
  std::string invite(const std::string& record_route = "") const {
    const std::string peer = "127.0.0.1:" + std::to_string(peer_.port());
    return "INVITE sip:callee@127.0.0.1:" + std::to_string(port()) + " SIP/2.0\r\nVia: SIP/2.0/UDP " + peer +
           ";branch=z9hG4bKraw1\r\n" + record_route + "From: <sip:raw@127.0.0.1>;tag=r1\r\n" +
           "To: <sip:callee@127.0.0.1>\r\nCall-ID: raw-call\r\nCSeq: 1 INVITE\r\nContact: <sip:raw@" + peer +
           ">\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
  }

  // The raw peer calls us; we answer 200 and it reads the 200. Returns the INVITE event.
  Event answered_call(const std::string& record_route = "") {
    EXPECT_TRUE(peer_.send_to(port(), invite(record_route)));
    Event call = wait_for(EXOSIP_CALL_INVITE, 3000);
    EXPECT_TRUE(call);
    if (!call) return nullptr;
    EXPECT_EQ(0, answer(call->tid, 200, true));
    ok_ = next_datagram_starting("SIP/2.0 200");
    return call;
  }

  std::string next_datagram_starting(const std::string& start) {
    for (int i = 0; i < 10; ++i) {
      std::string datagram = peer_.receive(2000);
      if (datagram.empty() || datagram.rfind(start, 0) == 0) return datagram;
    }
    return {};
  }

  // A request of the raw peer within the dialog of our 200.
  std::string in_dialog(const std::string& method, int cseq, const std::string& branch) const {
    std::string request = invite();
    request.replace(0, 6, method);
    request.replace(request.find("To: <sip:callee@127.0.0.1>"), 26, "To: <sip:callee@127.0.0.1>;tag=" + to_tag_of(ok_));
    request.replace(request.find("1 INVITE"), 8, std::to_string(cseq) + " " + method);
    request.replace(request.find("z9hG4bKraw1"), 11, branch);
    return request;
  }

  // The raw peer's 200 to our INVITE, with its To tag.
  std::string ok_to(const std::string& invite, const std::string& tag) const {
    std::string ok = "SIP/2.0 200 OK\r\n";
    for (const char* name : {"Via:", "From:", "To:", "Call-ID:", "CSeq:"}) {
      const size_t at = invite.find(std::string("\r\n") + name) + 2;
      ok += invite.substr(at, invite.find("\r\n", at) - at) + (std::string(name) == "To:" ? ";tag=" + tag : "") + "\r\n";
    }
    return ok + "Contact: <sip:callee@127.0.0.1:" + std::to_string(peer_.port()) + ">\r\nContent-Length: 0\r\n\r\n";
  }

  void ack_our_ok() {
    const std::string our_tag = to_tag_of(ok_);
    std::string ack = invite();
    ack.replace(0, 6, "ACK");
    ack.replace(ack.find("To: <sip:callee@127.0.0.1>"), 26, "To: <sip:callee@127.0.0.1>;tag=" + our_tag);
    ack.replace(ack.find("1 INVITE"), 8, "1 ACK");
    ack.replace(ack.find("z9hG4bKraw1"), 11, "z9hG4bKraw2");
    EXPECT_TRUE(peer_.send_to(port(), ack));
    EXPECT_TRUE(wait_for(EXOSIP_CALL_ACK, 2000));
  }

  RawPeer peer_;
  std::string ok_;
};

struct RouteCase {
  const char* name;
  const char* lr;             // parameter of the proxy's Record-Route
  const char* request_line;   // of our BYE
  const char* route;          // its Route header
};

class RouteSetTest : public CallDialogTest, public ::testing::WithParamInterface<RouteCase> {};

// RFC 3261 12.2.1.1: a loose router stays in Route; a strict one takes the request URI.
TEST_P(RouteSetTest, ByeFollowsTheRouteSet) {
  const std::string proxy = "sip:127.0.0.1:" + std::to_string(peer_.port());
  Event call = answered_call("Record-Route: <" + proxy + GetParam().lr + ">\r\n");
  ASSERT_TRUE(call);
  EXPECT_NE(std::string::npos, ok_.find("Record-Route: <" + proxy + GetParam().lr + ">")) << ok_;
  ack_our_ok();
  ASSERT_EQ(0, locked([&] { return eXosip_call_terminate(call->cid, call->did); }));
  const std::string bye = next_datagram_starting("BYE");
  ASSERT_FALSE(bye.empty());
  const std::string peer = "127.0.0.1:" + std::to_string(peer_.port());
  auto fill = [&](std::string text) {
    for (size_t at = text.find("@PEER@"); at != std::string::npos; at = text.find("@PEER@")) text.replace(at, 6, peer);
    return text;
  };
  EXPECT_EQ(0u, bye.find(fill(GetParam().request_line))) << bye;
  EXPECT_NE(std::string::npos, bye.find(fill(GetParam().route))) << bye;
}

INSTANTIATE_TEST_SUITE_P(
    Routers, RouteSetTest,
    ::testing::Values(RouteCase{"Loose", ";lr", "BYE sip:raw@@PEER@ SIP/2.0", "Route: <sip:@PEER@;lr>"},
                      RouteCase{"Strict", "", "BYE sip:@PEER@ SIP/2.0", "Route: <sip:raw@@PEER@>"}),
    [](const auto& info) { return std::string(info.param.name); });

// The INVITE once more after our 200 (as if the 200 were lost): the 200 again, no new call.
TEST_F(CallDialogTest, InviteRepeatedAfterOurOkGetsTheSameOk) {
  Event call = answered_call();
  ASSERT_TRUE(call);
  // A second final answer from the caller is refused and changes nothing.
  EXPECT_NE(0, answer(call->tid, 486));
  ASSERT_TRUE(peer_.send_to(port(), invite()));
  const std::string again = next_datagram_starting("SIP/2.0 200");
  EXPECT_NE(std::string::npos, again.find("Call-ID: raw-call")) << again;
  EXPECT_FALSE(wait_for(EXOSIP_CALL_INVITE, 300));
}

// Our call answered by the raw peer, whose 200 comes again: our ACK goes again, once per 200,
// and the caller hears of one answer only.
TEST_F(CallDialogTest, RepeatedOkOfOurCallGetsTheAckAgain) {
  ASSERT_GT(place_call(peer_.port()), 0);
  const std::string invite = next_datagram_starting("INVITE");
  ASSERT_FALSE(invite.empty());
  const std::string ok = ok_to(invite, "callee1");
  ASSERT_TRUE(peer_.send_to(port(), ok));
  Event answered = wait_for(EXOSIP_CALL_ANSWERED, 2000);
  ASSERT_TRUE(answered);
  ASSERT_EQ(0, send_ack(answered->did));
  const std::string ack = next_datagram_starting("ACK");
  ASSERT_FALSE(ack.empty());
  ASSERT_TRUE(peer_.send_to(port(), ok));
  EXPECT_EQ(ack, next_datagram_starting("ACK"));
  EXPECT_FALSE(wait_for(EXOSIP_CALL_ANSWERED, 300));
}

// RFC 3261 14.2 and 12.2.2: while our re-INVITE waits, the peer's gets 491; a request with an
// old CSeq gets 500.
TEST_F(CallDialogTest, CrossingReInviteAndStaleCSeqAreRefused) {
  Event call = answered_call();
  ASSERT_TRUE(call);
  ack_our_ok();
  ASSERT_GT(send_in_dialog(call->did, "INVITE"), 0);
  ASSERT_FALSE(next_datagram_starting("INVITE").empty());
  ASSERT_TRUE(peer_.send_to(port(), in_dialog("INVITE", 2, "z9hG4bKglare")));
  EXPECT_FALSE(next_datagram_starting("SIP/2.0 491").empty());
  ASSERT_TRUE(peer_.send_to(port(), in_dialog("INFO", 1, "z9hG4bKstale")));
  EXPECT_FALSE(next_datagram_starting("SIP/2.0 500").empty());
  EXPECT_FALSE(wait_for(EXOSIP_CALL_REINVITE, 200));
}

// RFC 3261 15.1.2: what the caller left unanswered gets 487 when the peer's BYE ends the call.
TEST_F(CallDialogTest, ByeEndsRequestsLeftUnanswered) {
  Event call = answered_call();
  ASSERT_TRUE(call);
  ack_our_ok();
  ASSERT_TRUE(peer_.send_to(port(), in_dialog("UPDATE", 2, "z9hG4bKupdate")));
  Event update = wait_for(EXOSIP_CALL_MESSAGE_NEW, 2000);
  ASSERT_TRUE(update);
  ASSERT_TRUE(peer_.send_to(port(), in_dialog("BYE", 3, "z9hG4bKbye")));
  std::string answers;
  for (int i = 0; i < 2; ++i) answers += answer_summary(next_datagram_starting("SIP/2.0")) + "; ";
  EXPECT_NE(std::string::npos, answers.find("487 Request Terminated for 2 UPDATE")) << answers;
  EXPECT_NE(std::string::npos, answers.find("200 OK for 3 BYE")) << answers;
  EXPECT_TRUE(wait_for(EXOSIP_CALL_CLOSED, 2000));
}

// A forked INVITE answered twice: the caller keeps the first dialog; the stack ACKs the second
// 2xx itself and ends that dialog with a BYE.
TEST_F(CallDialogTest, SecondOkOfAForkedCallIsAckedAndEnded) {
  ASSERT_GT(place_call(peer_.port()), 0);
  const std::string invite = next_datagram_starting("INVITE");
  ASSERT_FALSE(invite.empty());
  ASSERT_TRUE(peer_.send_to(port(), ok_to(invite, "first")));
  Event answered = wait_for(EXOSIP_CALL_ANSWERED, 2000);
  ASSERT_TRUE(answered);
  ASSERT_EQ(0, send_ack(answered->did));
  EXPECT_NE(std::string::npos, next_datagram_starting("ACK").find(";tag=first"));
  ASSERT_TRUE(peer_.send_to(port(), ok_to(invite, "second")));
  const std::string ack = next_datagram_starting("ACK");
  EXPECT_NE(std::string::npos, ack.find(";tag=second")) << ack;
  const std::string bye = next_datagram_starting("BYE");
  EXPECT_NE(std::string::npos, bye.find(";tag=second")) << bye;
  EXPECT_FALSE(wait_for(EXOSIP_CALL_ANSWERED, 300)) << "the second 2xx was reported";
}

TEST_F(CallDialogTest, CallIsFoundByReplaces) {
  Event call = answered_call();
  ASSERT_TRUE(call);
  const std::string our_tag = to_tag_of(ok_);
  struct Case {
    std::string replaces;
    bool found;
  };
  const Case cases[] = {
      {"raw-call;to-tag=" + our_tag + ";from-tag=r1", true},
      {"raw-call;from-tag=r1;to-tag=" + our_tag, true},
      {"raw-call;to-tag=r1;from-tag=" + our_tag, false},       // tags the wrong way round
      {"other;to-tag=" + our_tag + ";from-tag=r1", false},      // another Call-ID
      {"raw-call;to-tag=" + our_tag + ";from-tag=r1;early-only", false},  // answered already
      {"raw-call", false},                                      // no tags
  };
  for (const Case& c : cases) {
    std::string text = c.replaces;
    const int cid = locked([&] { return eXosip_call_find_by_replaces(text.data()); });
    if (c.found) {
      EXPECT_EQ(call->cid, cid) << c.replaces;
    } else {
      EXPECT_LT(cid, 0) << c.replaces;
    }
  }
}

// RFC 3265 3.2.4: the subscriber's Expires 0 is answered 200 and followed by our final NOTIFY,
// by the stack; the caller hears of it as a new SUBSCRIBE of the same subscription.
TEST_F(CallDialogTest, UnsubscribeIsAnsweredAndNotifiedByTheStack) {
  const std::string peer = "127.0.0.1:" + std::to_string(peer_.port());
  auto subscribe = [&](int cseq, int expires, const std::string& to_tag) {
    return "SUBSCRIBE sip:callee@127.0.0.1:" + std::to_string(port()) + " SIP/2.0\r\nVia: SIP/2.0/UDP " + peer +
           ";branch=z9hG4bKsub" + std::to_string(cseq) + "\r\nFrom: <sip:raw@127.0.0.1>;tag=w1\r\n" +
           "To: <sip:callee@127.0.0.1>" + to_tag + "\r\nCall-ID: raw-sub\r\nCSeq: " + std::to_string(cseq) +
           " SUBSCRIBE\r\nEvent: presence\r\nExpires: " + std::to_string(expires) + "\r\nContact: <sip:raw@" +
           peer + ">\r\nContent-Length: 0\r\n\r\n";
  };
  ASSERT_TRUE(peer_.send_to(port(), subscribe(1, 600, "")));
  Event first = wait_for(EXOSIP_IN_SUBSCRIPTION_NEW, 2000);
  ASSERT_TRUE(first);
  ASSERT_EQ(0, locked([&] { return eXosip_insubscription_send_answer(first->tid, 202, nullptr); }));
  const std::string accepted = next_datagram_starting("SIP/2.0 202");
  ASSERT_FALSE(accepted.empty());
  const std::string our_tag = ";tag=" + to_tag_of(accepted);

  ASSERT_TRUE(peer_.send_to(port(), subscribe(2, 0, our_tag)));
  Event again = wait_for(EXOSIP_IN_SUBSCRIPTION_NEW, 2000);
  ASSERT_TRUE(again);
  EXPECT_EQ(first->nid, again->nid);
  EXPECT_EQ(first->did, again->did);
  EXPECT_FALSE(next_datagram_starting("SIP/2.0 200").empty());
  const std::string notify = next_datagram_starting("NOTIFY");
  EXPECT_NE(std::string::npos, notify.find("Subscription-State: terminated;reason=timeout")) << notify;
  EXPECT_NE(std::string::npos, notify.find("Event: presence")) << notify;
  // Over: no NOTIFY can be built for it any more.
  osip_message_t* late = nullptr;
  EXPECT_NE(0, locked([&] {
    return eXosip_insubscription_build_notify(first->did, EXOSIP_SUBCRSTATE_ACTIVE, 0, &late);
  }));
}

TEST_F(CallDialogTest, UnknownCallsAndDialogsAreRefused) {
  osip_message_t* request = nullptr;
  EXPECT_EQ(OSIP_NOTFOUND, locked([&] { return eXosip_call_build_request(4242, "INFO", &request); }));
  EXPECT_EQ(nullptr, request);
  EXPECT_EQ(OSIP_NOTFOUND, locked([&] { return eXosip_call_terminate(4242, 0); }));
  EXPECT_EQ(OSIP_NOTFOUND, locked([&] { return eXosip_call_send_answer(4242, 200, nullptr); }));
  // A CANCEL that matches no INVITE gets 481.
  std::string cancel = invite();
  cancel.replace(0, 6, "CANCEL");
  cancel.replace(cancel.find("1 INVITE"), 8, "1 CANCEL");
  ASSERT_TRUE(peer_.send_to(port(), cancel));
  EXPECT_FALSE(next_datagram_starting("SIP/2.0 481").empty());
}

}  // namespace
}  // namespace exosip_test
