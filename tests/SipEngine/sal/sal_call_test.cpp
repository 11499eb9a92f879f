// Calls into a signalling context on loopback: the answers its pump sends to requests within the
// dialog (sipp checks each), and early media rung with one SDP in the 180 and the 183.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <netinet/in.h>

#include "tests/SipEngine/sal/sal_peer.h"
#include "tests/SipEngine/sal/sdp_test_support.h"
#include "testing/support/ports.h"

namespace {

// The call is accepted from inside the callback, while run_sipp_uac turns the pump, so the dialog
// exists before the scenario goes on to its later requests. The DTMF text gathers digits one by
// one, so comparing it with "5" also fails if a digit is reported twice.
TEST(SalCall, RequestsWithinTheDialogGetThePumpsAnswers) {
  SalPeer peer;
  peer.record().on_call_received = [](SalOp* op) { sal_call_accept(op); };
  EXPECT_EQ(peer.run_sipp_uac("uac_in_dialog_requests.xml", {}), 0) << peer.sipp_log();
  EXPECT_EQ(peer.record().dtmfs, "5");
}

// A caller of our own on 127.0.0.1 that keeps every answer it gets.
class RawCaller {
 public:
  // Runs in the body, after both member defaults are in place. Moved into an initialiser for fd_,
  // the port written here would be wiped by port_ = 0, which is declared later.
  RawCaller() { fd_ = testing_support::loopback_udp_socket(&port_); }
  ~RawCaller() { close(fd_); }
  void invite(int to_port) {
    const std::string sdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                            "m=audio 7010 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
    // The Via and the Contact both carry this socket's own port, so the answers come back to where
    // body_of reads them.
    const std::string text = "INVITE sip:1001@127.0.0.1:" + std::to_string(to_port) + " SIP/2.0\r\n"
                             "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(port_) + ";branch=z9hG4bKearly;rport\r\n"
                             "From: <sip:1002@127.0.0.1>;tag=c\r\nTo: <sip:1001@127.0.0.1>\r\n"
                             "Call-ID: early@127.0.0.1\r\nCSeq: 1 INVITE\r\n"
                             "Contact: <sip:1002@127.0.0.1:" + std::to_string(port_) + ">\r\n"
                             "Content-Type: application/sdp\r\nContent-Length: " + std::to_string(sdp.size()) +
                             "\r\n\r\n" + sdp;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(to_port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  // The body of the first answer whose status line starts with `status`, "" when none came.
  std::string body_of(const std::string& status) {
    // A zero poll timeout takes what is already queued and never waits, so the pump has to turn
    // between calls. Everything read is kept in answers_: a 183 drained while looking for the 180
    // is still found by the next call.
    for (pollfd p{fd_, POLLIN, 0}; poll(&p, 1, 0) > 0;) {
      char buffer[4096];
      const ssize_t length = recv(fd_, buffer, sizeof buffer, 0);
      if (length > 0) answers_.emplace_back(buffer, static_cast<size_t>(length));
    }
    // The first match wins, so a repeated answer changes nothing. An answer that ends at its blank
    // line also gives "".
    for (const std::string& answer : answers_) {
      if (answer.rfind("SIP/2.0 " + status, 0) == 0) return answer.substr(answer.find("\r\n\r\n") + 4);
    }
    return "";
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::vector<std::string> answers_;
};

// At namespace scope because the hook is a plain function that captures nothing; the test sets it
// back to 0 before use.
int encode_hook_runs = 0;

void count_and_mark(SalOp*, sdp_message_t* sdp) {
  ++encode_hook_runs;
  // Position -1 puts the attribute at session level instead of under a media line. The SDP message
  // takes over both strings and frees them, hence the copies from osip_strdup.
  sdp_message_a_attribute_add(sdp, -1, osip_strdup("x-hooked"), osip_strdup("1"));
}

TEST(SalCall, EarlyMediaRingsWithTheSameAnswerInThe180AndThe183) {
  SalPeer peer;
  encode_hook_runs = 0;
  peer.record().on_call_received = [](SalOp* op) {
    MediaDescription* local = sdp_test::make_description("127.0.0.1");
    sdp_test::add_payload(sdp_test::add_stream(local, MEDIA_PROTO_RTP_AVP, STREAM_AUDIO, "127.0.0.1", 7078),
                          sdp_test::make_payload(0, "PCMU", 8000));
    sal_op_set_local_media(op, local);
    // Drops only the reference held here; the op still answers from this description, as the 7078
    // expected below shows.
    media_description_unref(local);
    // The hook has to be in place before sal_op_get_final_media, which makes the answer; set
    // later, it would miss the SDP that is sent.
    sal_op_set_sdp_hooks(op, SalSdpHooks{nullptr, count_and_mark});
    ASSERT_NE(sal_op_get_final_media(op), nullptr);  // the answer is made and stored
    sal_call_notify_ringing(op, true);
  };
  RawCaller caller;
  caller.invite(peer.port());
  std::string ringing, progress;
  // At most 100 rounds of 20 ms, about two seconds, left as soon as both bodies are in.
  for (int round = 0; round < 100 && (ringing.empty() || progress.empty()); ++round) {
    peer.pump_for(20);
    ringing = caller.body_of("180");
    progress = caller.body_of("183");
  }
  // Checked before the comparison, since two missing answers would also be equal.
  ASSERT_FALSE(ringing.empty());
  EXPECT_EQ(ringing, progress);
  EXPECT_NE(ringing.find("a=x-hooked:1\r\n"), std::string::npos) << ringing;
  EXPECT_NE(ringing.find("m=audio 7078 RTP/AVP 0"), std::string::npos) << ringing;
  // One run for two answers: the 183 reuses the stored SDP and does not encode it again.
  EXPECT_EQ(encode_hook_runs, 1);
}

}  // namespace
