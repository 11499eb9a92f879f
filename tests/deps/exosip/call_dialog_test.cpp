// Dialog mechanics against a hand-written peer on a raw UDP socket: route sets of loose and
// strict routers, repeated INVITEs and 2xx, forked answers, crossing re-INVITEs, stale CSeqs,
// requests left unanswered at a BYE, a 200 never ACKed, ending calls before their answer,
// Replaces, an un-SUBSCRIBE, an unrefreshed subscription, and ids that do not exist.
#include <chrono>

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

// The value of the first header called name in a datagram, empty when none.
std::string header_of(const std::string& datagram, const std::string& name) {
  const size_t at = datagram.find("\r\n" + name + ": ");
  if (at == std::string::npos) return {};
  const size_t start = at + name.size() + 4;
  return datagram.substr(start, datagram.find("\r\n", start) - start);
}

// The first line of a datagram and the value of its CSeq, as "SIP/2.0 200 OK for 3 BYE".
std::string answer_summary(const std::string& datagram) {
  return datagram.substr(0, datagram.find("\r\n")) + " for " + header_of(datagram, "CSeq");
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

  // The raw peer's ACK of our final answer (of answered_call's 200 by default).
  void ack_answer(const std::string& answer, bool expect_event = true) {
    std::string ack = invite();
    ack.replace(0, 6, "ACK");
    ack.replace(ack.find("To: <sip:callee@127.0.0.1>"), 26, "To: <sip:callee@127.0.0.1>;tag=" + to_tag_of(answer));
    ack.replace(ack.find("1 INVITE"), 8, "1 ACK");
    if (expect_event) ack.replace(ack.find("z9hG4bKraw1"), 11, "z9hG4bKraw2");  // a 2xx's ACK is a new transaction
    EXPECT_TRUE(peer_.send_to(port(), ack));
    if (expect_event) {
      EXPECT_TRUE(wait_for(EXOSIP_CALL_ACK, 2000));
    }
  }
  void ack_our_ok() { ack_answer(ok_); }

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

// Ending a call before its final answer: an incoming one is declined 603; for ours the CANCEL
// waits for the first provisional answer (RFC 3261 9.1).
TEST_F(CallDialogTest, TerminateBeforeTheAnswer) {
  ASSERT_TRUE(peer_.send_to(port(), invite()));
  Event incoming = wait_for(EXOSIP_CALL_INVITE, 2000);
  ASSERT_TRUE(incoming);
  ASSERT_EQ(0, locked([&] { return eXosip_call_terminate(incoming->cid, incoming->did); }));
  const std::string declined = next_datagram_starting("SIP/2.0 603");
  ASSERT_FALSE(declined.empty());
  ack_answer(declined, false);

  const int cid = place_call(peer_.port());
  ASSERT_GT(cid, 0);
  const std::string ours = next_datagram_starting("INVITE");
  ASSERT_FALSE(ours.empty());
  ASSERT_EQ(0, locked([&] { return eXosip_call_terminate(cid, 0); }));
  EXPECT_TRUE(peer_.receive(300).empty()) << "a CANCEL before any provisional answer";
  std::string ringing = ok_to(ours, "ringing");
  ringing.replace(0, 14, "SIP/2.0 180 Ringing");
  ASSERT_TRUE(peer_.send_to(port(), ringing));
  const std::string cancel = next_datagram_starting("CANCEL");
  ASSERT_FALSE(cancel.empty());
  // Same number and branch as the INVITE it cancels.
  const std::string invite_cseq = header_of(ours, "CSeq");
  EXPECT_EQ(invite_cseq.substr(0, invite_cseq.find(' ')) + " CANCEL", header_of(cancel, "CSeq"));
  EXPECT_EQ(header_of(ours, "Via"), header_of(cancel, "Via"));
}

// RFC 3261 13.3.1.4: our 200 goes again at 0.5, 1.5, 3.5 s and then every 4 s; without an ACK
// for 64*T1 (32 s) the caller hears TIMEOUT and the stack ends the call with a BYE.
TEST_F(CallDialogTest, OkWithoutAckTimesOutAndTheCallIsEnded) {
  const auto start = std::chrono::steady_clock::now();
  Event call = answered_call();
  ASSERT_TRUE(call);
  int repeats = 0;
  std::string bye;
  while (bye.empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(40)) {
    const std::string datagram = peer_.receive(1000);
    if (datagram.rfind("SIP/2.0 200", 0) == 0) ++repeats;
    if (datagram.rfind("BYE", 0) == 0) bye = datagram;
  }
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(repeats, 9);
  EXPECT_FALSE(bye.empty());
  EXPECT_GE(waited, std::chrono::seconds(31));
  Event timeout = wait_for(EXOSIP_CALL_TIMEOUT, 1000);
  ASSERT_TRUE(timeout);
  EXPECT_EQ(call->cid, timeout->cid);
  EXPECT_EQ(call->did, timeout->did);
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
  for (std::string late = peer_.receive(300); !late.empty(); late = peer_.receive(300)) {
    EXPECT_NE(0u, late.rfind("SIP/2.0", 0)) << "a second answer to the un-SUBSCRIBE: " << late;
  }
  // Over: no NOTIFY can be built for it any more.
  osip_message_t* late = nullptr;
  EXPECT_NE(0, locked([&] {
    return eXosip_insubscription_build_notify(first->did, EXOSIP_SUBCRSTATE_ACTIVE, 0, &late);
  }));
}

// Our subscription for 2 s whose refresh the notifier never answers: closed when it expires.
TEST_F(CallDialogTest, UnrefreshedSubscriptionIsClosedAtExpiry) {
  const std::string notifier = "<sip:notifier@127.0.0.1:" + std::to_string(peer_.port()) + ">";
  const int sid = locked([&] {
    osip_message_t* subscribe = nullptr;
    int err = eXosip_subscribe_build_initial_request(&subscribe, notifier.c_str(), "<sip:caller@127.0.0.1>", nullptr,
                                                     "presence", 2);
    return err != 0 ? err : eXosip_subscribe_send_initial_request(subscribe);
  });
  ASSERT_GT(sid, 0);
  const std::string subscribe = next_datagram_starting("SUBSCRIBE");
  ASSERT_FALSE(subscribe.empty());
  std::string ok = ok_to(subscribe, "notifier1");
  ok.replace(ok.find("Content-Length"), 0, "Expires: 2\r\n");
  ASSERT_TRUE(peer_.send_to(port(), ok));
  ASSERT_TRUE(wait_for(EXOSIP_SUBSCRIPTION_ANSWERED, 2000));
  EXPECT_EQ("SUBSCRIBE", next_datagram_starting("SUBSCRIBE").substr(0, 9)) << "no refresh half-way";
  Event closed = wait_for(EXOSIP_SUBSCRIPTION_CLOSED, 3000);
  ASSERT_TRUE(closed);
  EXPECT_EQ(sid, closed->sid);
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
