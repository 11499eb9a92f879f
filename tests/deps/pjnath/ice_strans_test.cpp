// Two ICE stream transports over 127.0.0.1: host candidates, a coturn relay, failures, restart.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>

#include "tests/deps/pjnath/ice_endpoint.h"
#include "tests/deps/pjnath/turn_server.h"

using pjnath_testing::EndpointOptions;
using pjnath_testing::IceEndpoint;
using pjnath_testing::TurnServer;

namespace {

std::string print(const pj_sockaddr& addr) {
  char text[64];
  return pj_sockaddr_print(&addr, text, sizeof(text), 0);
}

// Gathering has to succeed on both sides before sessions are created. One side takes the
// controlling role and the other the controlled one, and the null credentials let the library make
// its own.
void init_pair(IceEndpoint& a, IceEndpoint& b) {
  ASSERT_EQ(a.wait_init(10000), PJ_SUCCESS);
  ASSERT_EQ(b.wait_init(10000), PJ_SUCCESS);
  ASSERT_EQ(pj_ice_strans_init_ice(a.transport(), PJ_ICE_SESS_ROLE_CONTROLLING, nullptr, nullptr), PJ_SUCCESS);
  ASSERT_EQ(pj_ice_strans_init_ice(b.transport(), PJ_ICE_SESS_ROLE_CONTROLLED, nullptr, nullptr), PJ_SUCCESS);
}

// Each start reads the other side's credentials, so init_pair must have created both sessions
// first.
void connect_pair(IceEndpoint& a, IceEndpoint& b) {
  ASSERT_EQ(a.start(b), PJ_SUCCESS);
  ASSERT_EQ(b.start(a), PJ_SUCCESS);
  // Over loopback the checks can finish before this line runs, so an already complete session is
  // accepted as well.
  EXPECT_TRUE(pj_ice_strans_sess_is_running(a.transport()) || pj_ice_strans_sess_is_complete(a.transport()));
  ASSERT_EQ(a.wait_negotiation(10000), PJ_SUCCESS);
  ASSERT_EQ(b.wait_negotiation(10000), PJ_SUCCESS);
  EXPECT_TRUE(pj_ice_strans_sess_is_complete(a.transport()));
  EXPECT_FALSE(pj_ice_strans_sess_is_running(a.transport()));
}

// Each text names its direction and component, so data that comes out on the wrong side or
// component is not taken for a match. Components 1 and 2 are those of the default options.
void exchange_on_both_components(IceEndpoint& a, IceEndpoint& b) {
  for (unsigned comp = 1; comp <= 2; ++comp) {
    const std::string to_b = "to b on " + std::to_string(comp), to_a = "to a on " + std::to_string(comp);
    // The first datagrams may meet a peer whose own pair is not yet final: repeat a few.
    for (int attempt = 0; attempt < 20 && !b.wait_received(comp, to_b, 50); ++attempt)
      ASSERT_EQ(pj_ice_strans_sendto(a.transport(), comp, to_b.data(), to_b.size(), nullptr, 0), PJ_SUCCESS);
    // The wait comes before each send, so sending stops as soon as the text has arrived. Twenty
    // rounds of 50 ms give each direction about a second.
    for (int attempt = 0; attempt < 20 && !a.wait_received(comp, to_a, 50); ++attempt)
      ASSERT_EQ(pj_ice_strans_sendto(b.transport(), comp, to_a.data(), to_a.size(), nullptr, 0), PJ_SUCCESS);
    EXPECT_TRUE(b.wait_received(comp, to_b, 0));
    EXPECT_TRUE(a.wait_received(comp, to_a, 0));
  }
}

TEST(IceStrans, HostCandidatesOnLoopbackConnectAndCarryDataOnBothComponents) {
  IceEndpoint a, b;
  ASSERT_NE(a.transport(), nullptr);
  init_pair(a, b);
  const auto cands = a.candidates();
  // One host candidate for each of the two components.
  ASSERT_EQ(cands.size(), 2u);
  for (const auto& cand : cands) {
    EXPECT_EQ(cand.type, PJ_ICE_CAND_TYPE_HOST);
    EXPECT_EQ(print(cand.addr), "127.0.0.1");
    EXPECT_EQ(std::string(cand.foundation.ptr, cand.foundation.slen), "H");
  }
  pj_ice_sess_cand def{};
  // Component ids start at 1, so 2 is the last one here.
  ASSERT_EQ(pj_ice_strans_get_def_cand(a.transport(), 2, &def), PJ_SUCCESS);
  EXPECT_EQ(def.comp_id, 2);
  EXPECT_EQ(pj_ice_strans_get_valid_pair(a.transport(), 1), nullptr);
  // Before negotiation there is no valid pair to send over, so the send is refused.
  EXPECT_EQ(pj_ice_strans_sendto(a.transport(), 1, "x", 1, nullptr, 0), PJ_EINVALIDOP);

  connect_pair(a, b);
  exchange_on_both_components(a, b);
  const pj_ice_sess_check* pair = pj_ice_strans_get_valid_pair(a.transport(), 1);
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(print(pair->rcand->addr), "127.0.0.1");
  // The remote candidate of a's pair must be b's own. Index 0 is b's component 1 because
  // candidates() walks the components in rising order.
  EXPECT_EQ(pj_sockaddr_get_port(&pair->rcand->addr), pj_sockaddr_get_port(&b.candidates()[0].addr));
  EXPECT_TRUE(a.callbacks_on_worker());
  EXPECT_TRUE(b.callbacks_on_worker());
  EXPECT_EQ(pj_ice_strans_get_running_comp_cnt(a.transport()), 2u);
}

TEST(IceStrans, RestartKeepsTheLocalCredentialsAndConnectsAgain) {
  IceEndpoint a, b;
  init_pair(a, b);
  connect_pair(a, b);
  // Copied now, because stopping ICE removes the session the credentials are read from.
  std::string ufrag = a.ufrag(), pwd = a.pwd();
  EXPECT_EQ(ufrag.size(), 4u);
  ASSERT_EQ(pj_ice_strans_stop_ice(a.transport()), PJ_SUCCESS);
  EXPECT_FALSE(pj_ice_strans_has_sess(a.transport()));
  // The first stop already removed the session, so a second has nothing to stop.
  EXPECT_EQ(pj_ice_strans_stop_ice(a.transport()), PJ_EINVALIDOP);
  ASSERT_EQ(pj_ice_strans_stop_ice(b.transport()), PJ_SUCCESS);
  // Without this, connect_pair would be satisfied by the first round's PJ_SUCCESS and the exchange
  // by its texts, which are the same in both rounds.
  a.forget_outcomes();
  b.forget_outcomes();
  const pj_str_t kept_ufrag = pj_str(ufrag.data()), kept_pwd = pj_str(pwd.data());
  ASSERT_EQ(pj_ice_strans_init_ice(a.transport(), PJ_ICE_SESS_ROLE_CONTROLLING, &kept_ufrag, &kept_pwd),
            PJ_SUCCESS);
  // A session exists again, so another one is refused and the kept credentials stay in force, as
  // the checks below show.
  EXPECT_EQ(pj_ice_strans_init_ice(a.transport(), PJ_ICE_SESS_ROLE_CONTROLLING, nullptr, nullptr), PJ_EEXISTS);
  // Only a keeps its credentials; connect_pair reads b's afresh through start().
  ASSERT_EQ(pj_ice_strans_init_ice(b.transport(), PJ_ICE_SESS_ROLE_CONTROLLED, nullptr, nullptr), PJ_SUCCESS);
  EXPECT_EQ(a.ufrag(), ufrag);
  EXPECT_EQ(a.pwd(), pwd);
  connect_pair(a, b);
  exchange_on_both_components(a, b);
}

TEST(IceStrans, TurnRelayOnlyThroughCoturn) {
  TurnServer turn;
  ASSERT_TRUE(turn.start()) << turn.log();
  EndpointOptions options;
  // With no host candidates allowed, a connection can only come about through the relay.
  options.max_host_cands = 0;
  options.turn_server = turn.address();
  options.turn_user = TurnServer::kUser;
  options.turn_password = TurnServer::kPassword;
  IceEndpoint a(options), b(options);
  init_pair(a, b);
  const auto cands = a.candidates();
  ASSERT_FALSE(cands.empty()) << turn.log();
  for (const auto& cand : cands) {
    EXPECT_EQ(cand.type, PJ_ICE_CAND_TYPE_RELAYED);
    EXPECT_EQ(print(cand.addr), "127.0.0.1");
  }
  connect_pair(a, b);
  exchange_on_both_components(a, b);
  // The local end of the chosen pair is relayed, so the data above went through the TURN server
  // and not directly between the sockets.
  EXPECT_EQ(pj_ice_strans_get_valid_pair(a.transport(), 1)->lcand->type, PJ_ICE_CAND_TYPE_RELAYED);
}

TEST(IceStrans, UnreachableTurnServerEndsGatheringWithoutCandidates) {
  EndpointOptions options;
  options.max_host_cands = 0;
  options.turn_server = "127.0.0.1:9";  // discard: nothing answers
  options.turn_user = "alice";
  options.turn_password = "secret";
  IceEndpoint a(options);
  // The generous limit leaves room for the client's retransmissions to run out before gathering
  // reports that it has no candidate.
  EXPECT_EQ(a.wait_init(30000), PJNATH_EICENOCAND);
}

TEST(IceStrans, PeerThatNeverAnswersFailsTheNegotiation) {
  IceEndpoint a, b;
  init_pair(a, b);
  // Everything needed from b is copied while its transport exists. IceEndpoint::start() cannot be
  // used here, as it reads from a live peer.
  auto cands = b.candidates();
  std::string ufrag = b.ufrag(), pwd = b.pwd();
  b.destroy_transport();  // its sockets close: every check goes unanswered
  const pj_str_t rem_ufrag = pj_str(ufrag.data()), rem_pwd = pj_str(pwd.data());
  ASSERT_EQ(pj_ice_strans_start_ice(a.transport(), &rem_ufrag, &rem_pwd, static_cast<unsigned>(cands.size()),
                                    cands.data()),
            PJ_SUCCESS);
  // The failure comes only after the checks have used up their retransmissions, hence the long
  // limit.
  EXPECT_EQ(a.wait_negotiation(30000), PJNATH_EICEFAILED);
  EXPECT_FALSE(pj_ice_strans_sess_is_complete(a.transport()));
  EXPECT_FALSE(pj_ice_strans_sess_is_running(a.transport()));
}

TEST(IceStrans, StartWithoutSessionOrCandidatesIsRefused) {
  IceEndpoint a;
  ASSERT_EQ(a.wait_init(10000), PJ_SUCCESS);
  pj_ice_sess_cand cand = a.candidates()[0];
  // A writable array, because pj_str takes a non-const char pointer.
  char text[] = "abcd";
  const pj_str_t ufrag = pj_str(text);
  // Gathering has finished, but no session was created with pj_ice_strans_init_ice.
  EXPECT_EQ(pj_ice_strans_start_ice(a.transport(), &ufrag, &ufrag, 1, &cand), PJ_EINVALIDOP);
  // There is still no session, yet the error is PJ_EINVAL: the empty candidate list is checked
  // first.
  EXPECT_EQ(pj_ice_strans_start_ice(a.transport(), &ufrag, &ufrag, 0, nullptr), PJ_EINVAL);
  pj_ice_sess_cand none[1];
  unsigned count = 1;
  // Component 3 lies beyond the two configured. IceEndpoint::candidates() relies on this error to
  // pass over unused ids.
  EXPECT_EQ(pj_ice_strans_enum_cands(a.transport(), 3, &count, none), PJ_EINVAL);
}

// Senders keep going while the transport is destroyed: nothing is touched after it goes.
TEST(IceStrans, DestroyDuringTraffic) {
  auto a = std::make_unique<IceEndpoint>();
  IceEndpoint b;
  init_pair(*a, b);
  connect_pair(*a, b);
  std::atomic<bool> stop{false};
  pj_ice_strans* transport = a->transport();
  std::thread sender([&] {
    while (!stop) pj_ice_strans_sendto(b.transport(), 1, "tick", 4, nullptr, 0);
  });
  std::thread other([&] {
    for (int i = 0; i < 200; ++i) pj_ice_strans_sendto(transport, 1, "tock", 4, nullptr, 0);
  });
  // This thread holds a's raw transport pointer, so it must end before the transport goes. The
  // other sender uses b's transport and keeps sending to a's ports throughout the teardown.
  other.join();
  a->destroy_transport();
  a.reset();
  stop = true;
  // Joined before the test returns, as the thread uses b and stop by reference.
  sender.join();
}

TEST(PjLib, StatusTextsSocketAddressesAndNatNames) {
  // All the calls share this buffer, so each result has to be compared before the next call
  // overwrites it.
  char text[80];
  EXPECT_STREQ(pj_strerror(PJ_EPENDING, text, sizeof(text)).ptr, "Pending operation (PJ_EPENDING)");
  EXPECT_STREQ(pj_strerror(12345, text, sizeof(text)).ptr, "Unknown error 12345");
  pj_sockaddr addr;
  char v6[] = "2001:db8::1";
  pj_str_t v6_text = pj_str(v6);
  ASSERT_EQ(pj_sockaddr_init(pj_AF_INET6(), &addr, &v6_text, 5004), PJ_SUCCESS);
  // With the port asked for, an IPv6 address is put in brackets to keep its colons apart from the
  // one before the port.
  EXPECT_STREQ(pj_sockaddr_print(&addr, text, sizeof(text), 1), "[2001:db8::1]:5004");
  char bad[] = "300.1.1.1";
  pj_str_t bad_text = pj_str(bad);
  // 300 does not fit into one octet, so the text is no IPv4 address.
  EXPECT_EQ(pj_sockaddr_init(pj_AF_INET(), &addr, &bad_text, 1), PJ_EINVAL);
  EXPECT_STREQ(pj_stun_get_nat_name(PJ_STUN_NAT_TYPE_PORT_RESTRICTED), "Port Restricted");
  // A value outside the enum must yield a fixed text and not an index past the known names.
  EXPECT_STREQ(pj_stun_get_nat_name(static_cast<pj_stun_nat_type>(99)), "Unknown");
}

}  // namespace
