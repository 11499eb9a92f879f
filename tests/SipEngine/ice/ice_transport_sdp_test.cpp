// The transport's ICE data written into and read from the SDP, with the bound cases.
#include <gtest/gtest.h>

#include <regex>

#include "SipEngine/ice/ice_session.h"
#include "tests/SipEngine/ice/ice_peer.h"

using ice_testing::IcePeer;
using ice_testing::make_sdp;
using ice_testing::session_values;

namespace {

// Flag 1 makes pj_sockaddr_print append the port, so one string comparison covers both address and
// port.
std::string print(const pj_sockaddr& addr) {
  char text[64];
  return pj_sockaddr_print(&addr, text, sizeof(text), 1);
}

const char* const kPeerCredentials = "u:peer 0123456789abcdefghijkl\n";
const char* const kPeerAddresses = "a:1 192.0.2.10\na:2 198.51.100.7\n";
const char* const kPeerCandidates =
    "c:H 1 2130706431 1 4000\nc:S 1 1694498815 2 51000\nc:H 2 2130706430 1 4001\nc:S 2 1694498814 2 51001\n";

class IceSdpTest : public ::testing::Test {
 protected:
  // Gathering runs on the worker thread, so each test starts only once the local candidates exist;
  // a time-out here keeps the test body from running.
  void SetUp() override { ASSERT_TRUE(peer.wait_state(IceStateGathered, 10000)); }
  // Reads the SDP at session level (-1) into the fixture's own transport. The 99 returned for text
  // that libosip2 cannot parse is none of the results expected here (0, -1, -2), so a broken test
  // input cannot pass as a decoding result.
  int decode(const std::string& session, const std::string& media = "", const std::string& connection = "c=IN IP4 127.0.0.1\r\n") {
    auto sdp = make_sdp(session, media, connection);
    EXPECT_TRUE(sdp) << session;
    return sdp ? ice_transport_decode_sdp(sdp.get(), peer.ice(), -1) : 99;
  }
  const IceRemoteInfo& remote() const { return peer.ice()->remote; }
  IcePeer peer;
};

// With one host candidate per component, both c lines point at the same index 1, so a single a
// line is enough. The semicolons in the patterns come from session_values, which puts one after
// each value.
TEST_F(IceSdpTest, EncodeWritesCredentialsAddressesOfComponentOneAndCandidatesOfBoth) {
  auto sdp = peer.offer();
  const std::string u = session_values(sdp.get(), "u");
  EXPECT_TRUE(std::regex_match(u, std::regex("[^ ]{4} [^ ]{22};"))) << u;
  EXPECT_EQ(session_values(sdp.get(), "a"), "1 127.0.0.1;");
  const std::string c = session_values(sdp.get(), "c");
  EXPECT_TRUE(std::regex_match(c, std::regex("H 1 [0-9]+ 1 [0-9]+;H 2 [0-9]+ 1 [0-9]+;"))) << c;
  EXPECT_EQ(peer.ice()->local_ufrag + " " + peer.ice()->local_pwd + ";", u);
}

TEST_F(IceSdpTest, DecodeReadsCandidatesWithTheAddressOfTheirIndex) {
  ASSERT_EQ(decode(std::string(kPeerCredentials) + kPeerAddresses + kPeerCandidates, "rtcp:4001 IN IP4 192.0.2.10"), 0);
  EXPECT_STREQ(remote().ufrag, "peer");
  EXPECT_STREQ(remote().pwd, "0123456789abcdefghijkl");
  ASSERT_EQ(remote().cand_cnt, 4u);
  EXPECT_EQ(remote().comp_cnt, 2u);
  EXPECT_FALSE(remote().restart);
  // The second c line: index 2 picks the second a line, and the port comes from the c line itself.
  const pj_ice_sess_cand& srflx = remote().cands[1];
  EXPECT_EQ(srflx.type, PJ_ICE_CAND_TYPE_SRFLX);
  EXPECT_EQ(srflx.prio, 1694498815u);
  EXPECT_EQ(std::string(srflx.foundation.ptr, srflx.foundation.slen), "S");
  EXPECT_EQ(print(srflx.addr), "198.51.100.7:51000");
  EXPECT_EQ(remote().cands[3].comp_id, 2);
  EXPECT_EQ(print(remote().cands[3].addr), "198.51.100.7:51001");  // component 1's second address
  // The default address of component 1 joins the c= line with the port of the m= line, which
  // make_sdp sets to 4000 unless told otherwise. That of component 2 comes from the rtcp attribute
  // alone.
  EXPECT_EQ(print(remote().def_addr[0]), "127.0.0.1:4000");
  EXPECT_EQ(print(remote().def_addr[1]), "192.0.2.10:4001");
}

TEST_F(IceSdpTest, AddressesOutsideOneToSevenAreIgnoredAndIpv6IsRead) {
  // The ignored a lines must not fail the reading either: "a:-3 x" has no valid address, yet the
  // result is 0 because its index is already out of range. Index 7 is the highest one still kept.
  ASSERT_EQ(decode(std::string(kPeerCredentials) + "a:8 203.0.113.1\na:0 203.0.113.2\na:-3 x\na:7 2001:db8::5\n" +
                   "c:R 1 16777215 7 3478\n"),
            0);
  ASSERT_EQ(remote().cand_cnt, 1u);
  EXPECT_EQ(remote().cands[0].type, PJ_ICE_CAND_TYPE_RELAYED);
  EXPECT_EQ(print(remote().cands[0].addr), "[2001:db8::5]:3478");
}

// Each case has one fault in otherwise good data and must give -2 with no candidates and no
// credentials left. All cases run on the same transport, so a partly stored result would show up
// in the checks after the loop's decode.
TEST_F(IceSdpTest, MalformedIceDataFailsTheWholeReadingAndClearsTheRemoteInformation) {
  const std::string base = std::string(kPeerCredentials) + kPeerAddresses;
  const std::string long_address(80, '1');
  const struct {
    std::string session, media, connection;
  } cases[] = {
      {base + "c:P 1 100 1 4000\n", "", ""},                         // peer-reflexive is not written
      {base + "c:HH 1 100 1 4000\n", "", ""},
      {base + "c:H 1 100 8 4000\n", "", ""},                         // index outside the table
      {base + "c:H 1 100 0 4000\n", "", ""},
      {base + "c:H 1 100 3 4000\n", "", ""},                         // index with no address
      {base + "c:H 3 100 1 4000\n", "", ""},                         // component outside 1 and 2
      {base + "c:H 1 4294967296 1 4000\n", "", ""},                  // priority beyond 32 bits
      {base + "c:H 1 100 1 70000\n", "", ""},
      {base + "c:H 1 100 1\n", "", ""},
      {base + "c:H 1 100 1 4000 extra\n", "", ""},
      {base + "c:H 1 1e2 1 4000\n", "", ""},
      {std::string(kPeerCredentials) + "a:1\n", "", ""},
      {std::string(kPeerCredentials) + "a:one 192.0.2.1\n", "", ""},
      {std::string(kPeerCredentials) + "a:1 " + long_address + "\nc:H 1 100 1 4000\n", "", ""},
      {std::string(kPeerCredentials) + "a:1 192.0.2.300\nc:H 1 100 1 4000\n", "", ""},
      {base + "c:H 1 100 1 4000\n", "rtcp:abc IN IP4 192.0.2.1", ""},
      {base + "c:H 1 100 1 4000\n", "rtcp:4001 IN IP4", ""},
      {base + "c:H 1 100 1 4000\n", "rtcp:4001 IN IP4 192.0.2", ""},
      {base + "c:H 1 100 1 4000\n", "", "c=IN IP4 999.1.1.1\r\n"},
  };
  for (const auto& c : cases) {
    // An empty connection in the table stands for the usual c= line, so the rows differ only in
    // the field they test. An SDP with no c= line at all has its own test below.
    EXPECT_EQ(decode(c.session, c.media, c.connection.empty() ? "c=IN IP4 127.0.0.1\r\n" : c.connection), -2)
        << c.session << c.media << c.connection;
    EXPECT_EQ(remote().cand_cnt, 0u);
    EXPECT_STREQ(remote().ufrag, "");
  }
}

// The u, a and c lines are all good here; only the c= line is absent, so component 1 has no
// default address and the result is -2.
TEST_F(IceSdpTest, SdpWithoutDefaultAddressIsMalformed) {
  auto sdp = make_sdp(std::string(kPeerCredentials) + kPeerAddresses + kPeerCandidates, "", "");
  ASSERT_TRUE(sdp);
  EXPECT_EQ(ice_transport_decode_sdp(sdp.get(), peer.ice(), -1), -2);
}

TEST_F(IceSdpTest, CandidatesBeyondEightAreIgnored) {
  std::string lines = std::string(kPeerCredentials) + kPeerAddresses;
  // Ten lines with ports 5000 to 5009. The first eight are kept in order, so the last stored one
  // has port 5007, and the two extra lines are no error.
  for (int i = 0; i < 10; ++i) lines += "c:H 1 " + std::to_string(100 + i) + " 1 " + std::to_string(5000 + i) + "\n";
  ASSERT_EQ(decode(lines), 0);
  EXPECT_EQ(remote().cand_cnt, 8u);
  EXPECT_EQ(pj_sockaddr_get_port(&remote().cands[7].addr), 5007);
}

TEST_F(IceSdpTest, WithoutUOrInstanceNothingIsRead) {
  // An SDP without credentials gives -1, apart from the -2 for malformed data: the peer simply
  // offers no ICE.
  EXPECT_EQ(decode(std::string(kPeerAddresses) + kPeerCandidates), -1);
  EXPECT_EQ(remote().cand_cnt, 0u);
  // Created without ice_transport_create_instance, so every call that needs the instance must
  // refuse with -1, and is_running answers 0. No IcePeer owns this transport, hence the explicit
  // destroy at the end.
  ice_session* bare = ice_transport_new(2, 1, nullptr, nullptr, false, "", "", "127.0.0.1");
  ASSERT_NE(bare, nullptr);
  auto sdp = make_sdp(std::string(kPeerCredentials) + kPeerAddresses + kPeerCandidates);
  EXPECT_EQ(ice_transport_decode_sdp(sdp.get(), bare, -1), -1);
  EXPECT_EQ(ice_transport_encode_sdp(bare, sdp.get(), -1), -1);
  EXPECT_EQ(ice_transport_init_session(bare, true), -1);
  EXPECT_EQ(ice_transport_start_negotiation(bare), -1);
  EXPECT_EQ(ice_transport_stop_session(bare), -1);
  EXPECT_EQ(ice_transport_is_running(bare), 0);
  ice_transport_destroy(bare);
}

// Walks the call order one step at a time: starting needs a session first (-2) and then remote
// candidates (-3). A second init is refused while a session exists, and a second stop when none is
// left. There is no selected pair before a negotiation has finished.
TEST_F(IceSdpTest, StartNeedsASessionAndRemoteCandidates) {
  EXPECT_EQ(ice_transport_start_negotiation(peer.ice()), -2);
  ASSERT_EQ(ice_transport_init_session(peer.ice(), true), 0);
  EXPECT_EQ(ice_transport_init_session(peer.ice(), true), -2);
  EXPECT_EQ(ice_transport_start_negotiation(peer.ice()), -3);
  char local[kIceAddressTextSize], remote_text[kIceAddressTextSize];
  int local_port = 0, remote_port = 0;
  EXPECT_EQ(ice_transport_get_selected_pair(peer.ice(), 1, local, &local_port, remote_text, &remote_port), -1);
  EXPECT_EQ(ice_transport_stop_session(peer.ice()), 0);
  EXPECT_EQ(ice_transport_stop_session(peer.ice()), -2);
}

TEST(IceStreamTag, LowByteFirstAndTooShortPacketsCarryNone) {
  // The tag takes the first two bytes, so 0x0105 is stored as 05 01. The third byte stands for the
  // payload: a length of 2 leaves nothing behind the tag and reads as 0, just like a null packet.
  unsigned char packet[3] = {0, 0, 0x80};
  ice_stream_tag_write(0x0105, packet);
  EXPECT_EQ(packet[0], 0x05);
  EXPECT_EQ(packet[1], 0x01);
  EXPECT_EQ(ice_stream_tag_read(packet, 3), 0x0105);
  EXPECT_EQ(ice_stream_tag_read(packet, 2), 0);
  EXPECT_EQ(ice_stream_tag_read(nullptr, 3), 0);
  EXPECT_STREQ(ice_transport_nat_type_name(2), "Open");
}

}  // namespace
