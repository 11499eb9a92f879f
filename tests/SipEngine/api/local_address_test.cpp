// The engine's one local address, for loopback tests and the demo: refused before Init and for
// anything but an IPv4 address; otherwise every socket of a call is bound to it, and the INVITE's
// Via, Contact and SDP carry it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "SipEngine/api/SipEngine.h"
#include "SipEngine/api/SipEngineLocalAddress.h"
#include "testing/support/files.h"
#include "testing/support/kamailio.h"
#include "testing/support/peer_process.h"
#include "testing/support/ports.h"
#include "tests/SipEngine/api/engine_pump.h"
#include "tests/SipEngine/api/event_recorder.h"

namespace {

// Init is left to each test, since one of them needs the engine before it.
class LocalAddressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = CreateSipEngine();
    engine_->RegisterStateObserver(&observer_);
  }
  void TearDown() override { DeleteSipEngine(engine_); }

  bool iterate_until(const std::function<bool()>& done) { return iterate_engine_until(engine_, done); }

  // Asks the socket itself, because the tests never choose the SIP port. A failed getsockname
  // leaves the zeroed address and gives 0.
  int sip_port() const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(engine_->GetSipSocket(0, 0), reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
  }

  SipEngine* engine_ = nullptr;
  EventRecorder observer_;
  testing_support::TempDir dir_{"local-address"};
};

TEST_F(LocalAddressTest, RefusedBeforeInitAndForAnythingButAnIPv4Address) {
  EXPECT_EQ(-1, SipEngineUseLocalAddress(engine_, "127.0.0.1"));
  ASSERT_EQ(0, engine_->Init());
  // The trailing space and ";x" show that the whole text must parse, not just its start; 300 is
  // beyond an octet's 255.
  for (const char* address : {"", "localhost", "::1", "127.0.0.1 ", "127.0.0.1;x", "300.0.0.1"})
    EXPECT_EQ(-1, SipEngineUseLocalAddress(engine_, address)) << address;
  EXPECT_EQ(-1, SipEngineUseLocalAddress(engine_, nullptr));
  EXPECT_EQ(-1, SipEngineUseLocalAddress(nullptr, "127.0.0.1"));
  EXPECT_EQ(0, SipEngineUseLocalAddress(engine_, "127.0.0.1"));
}

TEST_F(LocalAddressTest, EverySocketOfACallIsBoundToItAndTheInviteCarriesIt) {
  ASSERT_EQ(0, engine_->Init());
  ASSERT_EQ(0, engine_->SetSipTransport(SipTransportUdp));
  ASSERT_EQ(0, SipEngineUseLocalAddress(engine_, "127.0.0.1"));
  const int callee_port = testing_support::free_udp_port();
  testing_support::PeerProcess callee;
  const std::string messages = dir_.file("messages.log");
  // With -m 1 sipp ends after one call, which gives the wait below an exit code; timeout bounds
  // the run at 30 seconds.
  ASSERT_TRUE(callee.start({"timeout", "30", "sipp", "-sf", testing_support::testing_file("sipp/calls/uas_answer.xml"),
                            "-i", "127.0.0.1", "-p", std::to_string(callee_port), "-m", "1", "-nostdin",
                            "-trace_msg", "-message_file", messages},
                           dir_.file("sipp.log")));
  // Without this wait the INVITE could leave before sipp listens.
  ASSERT_TRUE(testing_support::wait_udp_bound_by(callee.pid(), callee_port, 5000));
  const std::string callee_uri = "sip:callee@127.0.0.1:" + std::to_string(callee_port);
  ASSERT_EQ(0, engine_->MakeCallToUri(callee_uri.c_str(), 0));
  ASSERT_TRUE(iterate_until([&] { return observer_.saw("streams_running 0"); })) << observer_.sequence({""});

  // Read while the call is up, when its media sockets are open; sipp is another process, so its
  // sockets are not among them.
  const std::vector<std::string> sockets = testing_support::udp_local_addresses_of(getpid());
  // Keeps the loop below from passing on an empty list.
  EXPECT_GE(sockets.size(), 3u) << "SIP, RTP and RTCP";
  for (const std::string& socket : sockets) EXPECT_EQ(0u, socket.rfind("127.0.0.1:", 0)) << socket;

  engine_->TerminateCall();
  EXPECT_EQ(0, callee.wait(10000)) << callee.log();
  const std::string log = testing_support::read_file(messages);
  // Cuts the log at the first 100 reply, so the checks see only what came before it; with no such
  // reply, npos keeps the whole log.
  const std::string invite = log.substr(0, log.find("SIP/2.0 100"));
  const std::string at = "127.0.0.1:" + std::to_string(sip_port());
  EXPECT_NE(std::string::npos, invite.find("Via: SIP/2.0/UDP " + at)) << invite;
  // The "@" and closing bracket tie this to a URI with the engine's own port, as in Contact; the
  // callee's URI has another port.
  EXPECT_NE(std::string::npos, invite.find("@" + at + ">")) << invite;
  EXPECT_NE(std::string::npos, invite.find("c=IN IP4 127.0.0.1")) << invite;
}

}  // namespace
