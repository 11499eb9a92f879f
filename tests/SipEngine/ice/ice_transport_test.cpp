// Two per-call ICE transports exchanging their SDP over 127.0.0.1: negotiation, tagged media,
// unchanged answers, restart, TURN relay through coturn, failures and destroy during traffic.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "SipEngine/ice/ice_session.h"
#include "tests/SipEngine/ice/ice_peer.h"
#include "tests/deps/pjnath/turn_server.h"

using ice_testing::IcePeer;
using ice_testing::IcePeerOptions;
using ice_testing::SdpMessage;
using ice_testing::session_values;

namespace {

constexpr int kWaitMs = 15000;

// Brings both transports to the point where negotiation can start. Gathering must be done before
// an SDP is written, since the offer lists the gathered candidates, and the sessions are made
// before the offers because a new session brings new credentials. The helper returns void because
// the ASSERT macros need that.
void exchange_offers(IcePeer& caller, IcePeer& callee, bool init = true) {
  ASSERT_TRUE(caller.wait_state(IceStateGathered, kWaitMs));
  ASSERT_TRUE(callee.wait_state(IceStateGathered, kWaitMs));
  if (init) {
    ASSERT_EQ(ice_transport_init_session(caller.ice(), true), 0);
    ASSERT_EQ(ice_transport_init_session(callee.ice(), false), 0);
  }
  SdpMessage offer = caller.offer(), answer = callee.offer();
  ASSERT_EQ(ice_transport_decode_sdp(offer.get(), callee.ice(), -1), 0);
  ASSERT_EQ(ice_transport_decode_sdp(answer.get(), caller.ice(), -1), 0);
}

// Starts both ends before waiting for either, since the checks of one need the other's answers.
// The round counts the Negotiated reports since the transport was made: after a restart it must be
// 2, as with 1 the wait would be met at once by the report of the first negotiation.
void negotiate(IcePeer& caller, IcePeer& callee, int round = 1) {
  ASSERT_EQ(ice_transport_start_negotiation(callee.ice()), 0);
  ASSERT_EQ(ice_transport_start_negotiation(caller.ice()), 0);
  ASSERT_TRUE(caller.wait_state(IceStateNegotiated, kWaitMs, round));
  ASSERT_TRUE(callee.wait_state(IceStateNegotiated, kWaitMs, round));
  EXPECT_EQ(ice_transport_is_complete(caller.ice()), 1);
  EXPECT_EQ(ice_transport_is_running(caller.ice()), 0);
}

// Sends each tag in both directions, the data tags on component 2 and the others on component 1.
// The direction and tag are part of the text, so a payload that arrives under a wrong tag or from
// the wrong side does not match.
void carry_every_stream(IcePeer& a, IcePeer& b) {
  for (int tag = IceTagAudioRtp; tag <= IceTagDataRtcp; ++tag) {
    const unsigned component = tag >= IceTagDataRtp ? 2 : 1;
    EXPECT_TRUE(a.deliver(b, component, tag, "a to b " + std::to_string(tag))) << tag;
    EXPECT_TRUE(b.deliver(a, component, tag, "b to a " + std::to_string(tag))) << tag;
  }
  // Routed by the tag alone: a data packet on component 1 still arrives as data.
  EXPECT_TRUE(a.deliver(b, 1, IceTagDataRtp, "data on one"));
}

TEST(IceTransport, HostCandidatesNegotiateAndCarryTaggedMediaBothWays) {
  IcePeer caller, callee;
  exchange_offers(caller, callee);
  negotiate(caller, callee);
  carry_every_stream(caller, callee);
  char local[kIceAddressTextSize], remote[kIceAddressTextSize];
  int local_port = 0, remote_port = 0;
  ASSERT_EQ(ice_transport_get_selected_pair(caller.ice(), 2, local, &local_port, remote, &remote_port), 0);
  EXPECT_STREQ(local, "127.0.0.1");
  EXPECT_STREQ(remote, "127.0.0.1");
  EXPECT_NE(local_port, remote_port);
  // The transports have two components, so number 3 is out of range and gives -2 even though the
  // session is complete.
  EXPECT_EQ(ice_transport_get_selected_pair(caller.ice(), 3, local, &local_port, remote, &remote_port), -2);
}

TEST(IceTransport, AnswerWithTheSameCredentialsLeavesTheNegotiationAlone) {
  IcePeer caller, callee;
  exchange_offers(caller, callee);
  negotiate(caller, callee);
  SdpMessage again = callee.offer();
  // Here -1 means that nothing new was read, as the credentials equal those already stored. The
  // start that follows succeeds without a new negotiation, so the session stays complete and media
  // goes on.
  EXPECT_EQ(ice_transport_decode_sdp(again.get(), caller.ice(), -1), -1);
  EXPECT_EQ(ice_transport_start_negotiation(caller.ice()), 0);  // "ICE session unchanged"
  EXPECT_EQ(ice_transport_is_complete(caller.ice()), 1);
  EXPECT_TRUE(caller.deliver(callee, 1, IceTagAudioRtp, "still flowing"));
}

TEST(IceTransport, PeerWithNewCredentialsRestartsWithOurCredentialsKept) {
  IcePeer caller, callee;
  exchange_offers(caller, callee);
  negotiate(caller, callee);
  // The temporary offer lives until the end of the full expression, so its pointer is valid while
  // the values are copied out.
  const std::string our_u = session_values(caller.offer().get(), "u");
  // The callee starts over: a new session with new credentials.
  ASSERT_EQ(ice_transport_stop_session(callee.ice()), 0);
  // The old session has to be stopped first, because init refuses while one exists. The new one
  // gives the callee other credentials, and the caller recognises the restart by them.
  ASSERT_EQ(ice_transport_init_session(callee.ice(), false), 0);
  SdpMessage renewed = callee.offer();
  // Changed credentials are read as new data (0, not -1) and mark the remote side for a restart.
  // The mark stays until the caller negotiates again.
  ASSERT_EQ(ice_transport_decode_sdp(renewed.get(), caller.ice(), -1), 0);
  EXPECT_TRUE(caller.ice()->remote.restart);
  SdpMessage offer = caller.offer();
  EXPECT_EQ(session_values(offer.get(), "u"), our_u);
  // The callee's new session needs the caller's data again, although the caller's credentials are
  // the same as before.
  ASSERT_EQ(ice_transport_decode_sdp(offer.get(), callee.ice(), -1), 0);
  negotiate(caller, callee, 2);
  EXPECT_FALSE(caller.ice()->remote.restart);
  EXPECT_EQ(session_values(caller.offer().get(), "u"), our_u);
  EXPECT_TRUE(caller.deliver(callee, 1, IceTagAudioRtp, "after restart"));
  EXPECT_TRUE(callee.deliver(caller, 2, IceTagDataRtcp, "back after restart"));
}

TEST(IceTransport, TurnRelayOnlyThroughCoturn) {
  // Declared before the peers, so it is destroyed after them and the relay still runs while they
  // shut down.
  pjnath_testing::TurnServer turn;
  ASSERT_TRUE(turn.start()) << turn.log();
  IcePeerOptions options;
  // Without host candidates the relayed ones are all that is left, so a successful negotiation
  // proves the path through the TURN server. The checks on the c lines below make sure that no "H"
  // entry slipped in.
  options.max_host_cands = 0;
  options.turn_server = turn.address();
  options.turn_user = pjnath_testing::TurnServer::kUser;
  options.turn_password = pjnath_testing::TurnServer::kPassword;
  IcePeer caller(options), callee(options);
  exchange_offers(caller, callee);
  const std::string c = session_values(callee.offer().get(), "c");
  EXPECT_EQ(c.find("H "), std::string::npos) << c;
  EXPECT_NE(c.find("R 1 "), std::string::npos) << c;
  negotiate(caller, callee);
  carry_every_stream(caller, callee);
}

TEST(IceTransport, UnreachableTurnServerFailsTheSessionAndDropsTheInstance) {
  IcePeerOptions options;
  options.max_host_cands = 0;
  options.turn_server = "127.0.0.1:9";
  options.turn_user = "alice";
  options.turn_password = "secret";
  IcePeer caller(options);
  // With no host candidates and a TURN server that cannot be reached there is nothing to offer, so
  // init fails with -3. The hook reports the failure once, and the instance is dropped, which is
  // why the start below gives -1 instead of -2 for a missing session.
  EXPECT_EQ(ice_transport_init_session(caller.ice(), true), -3);
  EXPECT_EQ(caller.state_count(IceStateFailed), 1);
  EXPECT_EQ(ice_transport_start_negotiation(caller.ice()), -1);  // "No ICE instance"
  EXPECT_EQ(ice_transport_create_instance(caller.ice()), 0);     // a new one may be made
}

// A TURN server that takes the requests and never answers: the session's wait for gathering is
// ends in "ICE init session failed" within its bound.
TEST(IceTransport, SilentTurnServerFailsTheSessionInTime) {
  // A bound socket that nobody reads: the requests are accepted by the kernel and stay unanswered,
  // whereas a closed port could be reported back as unreachable. Port 0 lets the system choose a
  // free port, and getsockname then tells which one it is.
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  socklen_t length = sizeof(address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  IcePeerOptions options;
  options.max_host_cands = 0;
  options.turn_server = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  options.turn_user = "alice";
  options.turn_password = "secret";
  IcePeer caller(options);
  // Taken after the constructor, so the limit of 12 seconds covers only the wait inside init.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ice_transport_init_session(caller.ice(), true), -3);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(12));
  close(fd);
}

TEST(IceTransport, PeerThatGoesAwayFailsTheNegotiation) {
  IcePeer caller;
  auto callee = std::make_unique<IcePeer>();
  exchange_offers(caller, *callee);
  // The callee goes after its SDP was read, so the caller holds good candidates that nobody
  // answers any more.
  callee.reset();
  // Starting still succeeds, as the failure can only come later, through the state hook, once the
  // checks have gone unanswered. That takes longer than an ordinary negotiation, hence the longer
  // limit.
  ASSERT_EQ(ice_transport_start_negotiation(caller.ice()), 0);
  ASSERT_TRUE(caller.wait_state(IceStateFailed, 30000));
  EXPECT_EQ(ice_transport_is_complete(caller.ice()), 0);
  EXPECT_EQ(ice_transport_start_negotiation(caller.ice()), -1);
}

// Media threads keep sending while both transports go: nothing is used after it is freed.
TEST(IceTransport, DestroyDuringTraffic) {
  auto caller = std::make_unique<IcePeer>();
  auto callee = std::make_unique<IcePeer>();
  exchange_offers(*caller, *callee);
  negotiate(*caller, *callee);
  std::atomic<bool> stop{false};
  // A plain pointer into the callee, used by the media thread. It is valid only until
  // callee.reset(), so the thread has to be joined before that.
  ice_session* sending = callee->ice();
  std::thread media([&] {
    // The first two bytes are the tag, low byte first, so 1, 0 is tag 1; the payload begins at
    // 0x80.
    const unsigned char packet[] = {1, 0, 0x80, 0, 0, 1};
    while (!stop) ice_transport_send(sending, 1, packet, sizeof(packet));
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The caller is destroyed while packets for it are still on their way, which is the case under
  // test. The order after it matters: stop the sender, join it, and only then free the transport
  // it sends on.
  caller.reset();  // the peer's packets keep arriving meanwhile
  stop = true;
  media.join();
  callee.reset();
}

}  // namespace
