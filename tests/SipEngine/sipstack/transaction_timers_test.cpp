// libosip2's own transactions running on our timer contexts, with a send callback that records
// when each message leaves. Real time: the stack's timers read the system clock.
#include "SipEngine/sipstack/transaction_timer_contexts.h"

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Clock = std::chrono::steady_clock;

// The branch also serves as From tag and Call-ID, so requests with different branches share
// neither transaction nor dialog.
std::string request_text(const std::string& method, const std::string& transport, const std::string& branch) {
  return method + " sip:1002@127.0.0.1:5999 SIP/2.0\r\n"
         "Via: SIP/2.0/" + transport + " 127.0.0.1:5998;branch=z9hG4bK" + branch + "\r\n"
         "From: <sip:1001@127.0.0.1>;tag=f" + branch + "\r\n"
         "To: <sip:1002@127.0.0.1>\r\n"
         "Call-ID: " + branch + "@127.0.0.1\r\n"
         "CSeq: 1 " + method + "\r\n"
         "Max-Forwards: 70\r\n"
         "Content-Length: 0\r\n\r\n";
}

// Swaps the request line for a status line and keeps the headers, so Via branch, Call-ID and CSeq
// match the request. The To header searched for is 24 characters long, which puts the tag right
// behind its closing bracket.
std::string response_text(const std::string& request, const std::string& status) {
  std::string text = "SIP/2.0 " + status + "\r\n";
  const size_t headers = request.find("\r\n") + 2;
  text += request.substr(headers);
  const size_t to = text.find("To: <sip:1002@127.0.0.1>");
  return text.insert(to + 24, ";tag=t1");
}

// Starts from a response to get the tagged To header, then replaces the empty status line and the
// 14 characters of "CSeq: 1 INVITE". The Via branch stays that of the INVITE, as SIP requires for
// the ACK to a rejected INVITE.
std::string ack_text(const std::string& invite) {
  std::string text = response_text(invite, "");
  text.replace(0, text.find("\r\n"), "ACK sip:1002@127.0.0.1:5999 SIP/2.0");
  return text.replace(text.find("CSeq: 1 INVITE"), 14, "CSeq: 1 ACK");
}

// The caller owns the message unless it passes it on to a transaction or an event.
osip_message_t* parse(const std::string& text) {
  osip_message_t* message = nullptr;
  osip_message_init(&message);
  EXPECT_EQ(osip_message_parse(message, text.data(), text.size()), 0) << text;
  return message;
}

// One osip instance with every transaction kind running and the times they send and end.
class TransactionTimers : public ::testing::Test {
 protected:
  // The osip callbacks are plain functions without a user pointer, so they reach the running
  // fixture through this. It is valid from SetUp to TearDown.
  static TransactionTimers* current;

  void SetUp() override {
    current = this;
    ASSERT_EQ(osip_init(&osip_), 0);
    osip_set_cb_send_message(osip_, &TransactionTimers::on_send);
    for (int kind : {OSIP_ICT_KILL_TRANSACTION, OSIP_IST_KILL_TRANSACTION, OSIP_NICT_KILL_TRANSACTION,
                     OSIP_NIST_KILL_TRANSACTION})
      osip_set_kill_transaction_callback(osip_, kind, &TransactionTimers::on_kill);
    start_ = Clock::now();
  }

  void TearDown() override {
    // Transactions go before the osip instance they were created on.
    for (osip_transaction_t* transaction : transactions_) osip_transaction_free(transaction);
    osip_release(osip_);
    current = nullptr;
  }

  double now_s() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

  static int on_send(osip_transaction_t* transaction, osip_message_t*, char*, int, int) {
    current->sent_[transaction->transactionid].push_back(current->now_s());
    return 0;
  }
  // Only notes the time. The transaction stays allocated until TearDown, so tests can still read
  // its id after it has ended.
  static void on_kill(int, osip_transaction_t* transaction) {
    current->ended_[transaction->transactionid] = current->now_s();
  }

  // Creates a transaction and queues its first event; nothing is sent before run_for executes it.
  // A client transaction gets the message itself as an outgoing event. A server transaction gets
  // the text parsed a second time as an incoming event, and the first message, needed only for the
  // init, is freed.
  osip_transaction_t* start(osip_fsm_type_t kind, const std::string& text) {
    osip_message_t* message = parse(text);
    osip_transaction_t* transaction = nullptr;
    EXPECT_EQ(osip_transaction_init(&transaction, kind, osip_, message), 0);
    transactions_.push_back(transaction);
    if (kind == ICT || kind == NICT) {
      osip_transaction_add_event(transaction, osip_new_outgoing_sipmessage(message));
    } else {
      osip_event_t* event = osip_parse(text.data(), text.size());
      // The parsed event does not know its transaction yet, as no lookup by branch takes place
      // here.
      event->transactionid = transaction->transactionid;
      osip_transaction_add_event(transaction, event);
      osip_message_free(message);
    }
    return transaction;
  }

  // Hands the text straight to the given transaction, with no socket and no matching, so the
  // caller must pass the right one.
  void receive(osip_transaction_t* transaction, const std::string& text) {
    osip_event_t* event = osip_parse(text.data(), text.size());
    ASSERT_NE(event, nullptr) << text;
    event->transactionid = transaction->transactionid;
    osip_transaction_add_event(transaction, event);
  }

  // Plays the application answering a server transaction: the response is queued as an outgoing
  // event and leaves in the next run_for.
  void answer(osip_transaction_t* transaction, const std::string& request, const std::string& status) {
    osip_event_t* event = osip_new_outgoing_sipmessage(parse(response_text(request, status)));
    event->transactionid = transaction->transactionid;
    osip_transaction_add_event(transaction, event);
  }

  // Runs until that many seconds after SetUp, not for that long: run_for(0.05) followed by
  // run_for(0.1) adds only 0.05 s. The execute calls work off queued events, and the timer calls
  // queue expiries that the next round handles.
  void run_for(double seconds) {
    while (now_s() < seconds) {
      osip_ict_execute(osip_);
      osip_ist_execute(osip_);
      osip_nict_execute(osip_);
      osip_nist_execute(osip_);
      osip_timers_ict_execute(osip_);
      osip_timers_ist_execute(osip_);
      osip_timers_nict_execute(osip_);
      osip_timers_nist_execute(osip_);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  osip_t* osip_ = nullptr;
  Clock::time_point start_;
  std::vector<osip_transaction_t*> transactions_;
  // Both maps are keyed by transaction id. Looking up one that never sent or ended gives an empty
  // list or 0, which fails the checks on it.
  std::map<int, std::vector<double>> sent_;
  std::map<int, double> ended_;
};

TransactionTimers* TransactionTimers::current = nullptr;

constexpr double kSlack = 0.25;  // the loop's step plus a loaded machine

// The size is asserted first because the loop indexes measured by expected's range. A failed
// assertion leaves only this function, and the calling test goes on.
void expect_times(const std::vector<double>& measured, const std::vector<double>& expected, const char* what) {
  ASSERT_EQ(measured.size(), expected.size()) << what;
  for (size_t at = 0; at < expected.size(); ++at)
    EXPECT_NEAR(measured[at], expected[at], kSlack) << what << " send " << at;
}

TEST_F(TransactionTimers, UdpRetransmitsAtHalfSecondDoublingAndEndsByOurValues) {
  const std::string invite = request_text("INVITE", "UDP", "ict1");
  const std::string register_ = request_text("REGISTER", "UDP", "nict1");
  const std::string rejected_invite = request_text("INVITE", "UDP", "ict2");
  const std::string answered_options = request_text("OPTIONS", "UDP", "nict2");
  const std::string incoming_invite = request_text("INVITE", "UDP", "ist1");
  const std::string acked_invite = request_text("INVITE", "UDP", "ist2");
  const std::string incoming_options = request_text("OPTIONS", "UDP", "nist1");

  // All seven transactions share one run, so the whole test takes about 10.6 s instead of that
  // much for each.
  osip_transaction_t* silent_invite = start(ICT, invite);
  osip_transaction_t* silent_register = start(NICT, register_);
  osip_transaction_t* completed_ict = start(ICT, rejected_invite);
  osip_transaction_t* completed_nict = start(NICT, answered_options);
  osip_transaction_t* unacked_ist = start(IST, incoming_invite);
  osip_transaction_t* confirmed_ist = start(IST, acked_invite);
  osip_transaction_t* completed_nist = start(NIST, incoming_options);
  // Lets the client requests leave and the server transactions take in theirs before answers
  // arrive at 0.05 s.
  run_for(0.05);
  receive(completed_ict, response_text(rejected_invite, "486 Busy Here"));
  receive(completed_nict, response_text(answered_options, "200 OK"));
  answer(unacked_ist, incoming_invite, "486 Busy Here");
  answer(confirmed_ist, acked_invite, "486 Busy Here");
  answer(completed_nist, incoming_options, "200 OK");
  run_for(0.1);
  // The ACK comes after the 486 has gone out. It stops the retransmissions and starts timer I, so
  // this transaction ends about 5 s later.
  receive(confirmed_ist, ack_text(acked_invite));
  // Long enough for the latest expected end, 10.05 s, plus the slack.
  run_for(10.6);

  // Waits of 0.5, 1, 2 and 4 s add up to these times. Even with the next wait held at 4 s, another
  // send would come at 11.5 s, after the 10 s limit.
  const std::vector<double> doubling = {0, 0.5, 1.5, 3.5, 7.5};
  expect_times(sent_[silent_invite->transactionid], doubling, "unanswered INVITE");
  expect_times(sent_[silent_register->transactionid], doubling, "unanswered REGISTER");
  EXPECT_NEAR(ended_[silent_invite->transactionid], 10.0, kSlack) << "timer B";
  EXPECT_NEAR(ended_[silent_register->transactionid], 10.0, kSlack) << "timer F";

  // The 486 goes out at 0.05 s, then on timer G (500 ms doubling up to T2) until H.
  std::vector<double> from_answer;
  for (double at : doubling) from_answer.push_back(at + 0.05);
  expect_times(sent_[unacked_ist->transactionid], from_answer, "final answer never ACKed");
  EXPECT_NEAR(ended_[unacked_ist->transactionid], 10.05, kSlack) << "timer H";

  EXPECT_NEAR(ended_[completed_ict->transactionid], 10.05, kSlack) << "timer D";
  // The transaction sends the ACK for a 486 by itself; the test never queues one.
  EXPECT_EQ(sent_[completed_ict->transactionid].size(), 2u) << "INVITE and its ACK";
  // The 200 arrives at 0.05 s and timer K holds the transaction for another 5 s.
  EXPECT_NEAR(ended_[completed_nict->transactionid], 5.05, kSlack) << "timer K";
  EXPECT_NEAR(ended_[confirmed_ist->transactionid], 5.15, kSlack) << "timer I";
  EXPECT_NEAR(ended_[completed_nist->transactionid], 10.05, kSlack) << "timer J";
}

struct ContextCase {
  const char* transport;
  bool reliable;
};

// Reads the contexts right after creation, without running them. On a reliable transport the
// timers that wait for stray retransmissions are 0 and timer G is -1, as the final answer is not
// repeated; B, F and H stay at 10 s everywhere. The lower-case "tls" shows that the case of the
// transport name does not matter.
TEST_F(TransactionTimers, ContextsCarryOurLengthsPerTransport) {
  for (const ContextCase& test : {ContextCase{"UDP", false}, ContextCase{"TCP", true}, ContextCase{"tls", true},
                                  ContextCase{"SCTP", true}}) {
    SCOPED_TRACE(test.transport);
    osip_transaction_t* ict = start(ICT, request_text("INVITE", test.transport, "a"));
    osip_transaction_t* ist = start(IST, request_text("INVITE", test.transport, "b"));
    osip_transaction_t* nict = start(NICT, request_text("REGISTER", test.transport, "c"));
    osip_transaction_t* nist = start(NIST, request_text("OPTIONS", test.transport, "d"));
    EXPECT_EQ(ict->ict_context->timer_b_length, 10000);
    EXPECT_EQ(ict->ict_context->timer_d_length, test.reliable ? 0 : 10000);
    EXPECT_EQ(ist->ist_context->timer_g_length, test.reliable ? -1 : 500);
    EXPECT_EQ(ist->ist_context->timer_h_length, 10000);
    EXPECT_EQ(ist->ist_context->timer_i_length, test.reliable ? 0 : 5000);
    EXPECT_EQ(nict->nict_context->timer_f_length, 10000);
    EXPECT_EQ(nict->nict_context->timer_k_length, test.reliable ? 0 : 5000);
    EXPECT_EQ(nist->nist_context->timer_j_length, test.reliable ? 0 : 10000);
    EXPECT_STREQ(ict->ict_context->destination, "127.0.0.1");
    EXPECT_EQ(nict->nict_context->port, 5999);
  }
}

TEST_F(TransactionTimers, FirstHopIsLooseRouteElseMaddrElseRequestHost) {
  std::string routed = request_text("INVITE", "UDP", "r");
  // Has lr but no port, so the default 5060 is expected below.
  routed.insert(routed.find("Max-Forwards"), "Route: <sip:proxy.example;lr>\r\n");
  std::string strict = request_text("INVITE", "UDP", "s");
  strict.insert(strict.find("Max-Forwards"), "Route: <sip:10.0.0.9:5080>\r\n");
  std::string maddr = request_text("REGISTER", "UDP", "m");
  // 23 is the length of the URI being replaced. The maddr parameter changes only the host; the
  // port stays 5999.
  maddr.replace(maddr.find("sip:1002@127.0.0.1:5999"), 23, "sip:1002@127.0.0.1:5999;maddr=127.0.0.7");

  osip_transaction_t* loose = start(ICT, routed);
  EXPECT_STREQ(loose->ict_context->destination, "proxy.example");
  EXPECT_EQ(loose->ict_context->port, 5060);
  osip_transaction_t* not_loose = start(ICT, strict);
  EXPECT_STREQ(not_loose->ict_context->destination, "127.0.0.1");
  EXPECT_EQ(not_loose->ict_context->port, 5999);
  osip_transaction_t* with_maddr = start(NICT, maddr);
  EXPECT_STREQ(with_maddr->nict_context->destination, "127.0.0.7");
  EXPECT_EQ(with_maddr->nict_context->port, 5999);

  // An explicit destination overrides the one taken from the message.
  EXPECT_EQ(osip_nict_set_destination(with_maddr->nict_context, osip_strdup("127.0.0.8"), 6000), 0);
  EXPECT_STREQ(with_maddr->nict_context->destination, "127.0.0.8");
  EXPECT_EQ(osip_ict_set_destination(nullptr, nullptr, 0), OSIP_BADPARAMETER);
}

TEST_F(TransactionTimers, RequestWithoutViaIsRefused) {
  std::string text = request_text("INVITE", "UDP", "v");
  const size_t via = text.find("Via:");
  // Erases the whole header line including its CRLF, since a leftover empty line would end the
  // headers early.
  text.erase(via, text.find("\r\n", via) + 2 - via);
  osip_message_t* message = parse(text);
  osip_transaction_t* transaction = nullptr;
  EXPECT_LT(osip_transaction_init(&transaction, ICT, osip_, message), 0);
  EXPECT_EQ(transaction, nullptr);
  // The refused init leaves the message with the caller.
  osip_message_free(message);
}

}  // namespace
