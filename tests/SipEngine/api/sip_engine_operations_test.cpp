// The facade's account, transport, DTMF and scrambling operations as they leave the core's and
// the process's settings, without a peer.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "SipEngine/api/SipEngine.h"
#include "SipEngine/api/SipEngineImpl.h"
#include "SipEngine/core/auth_info.h"
#include "SipEngine/core/call_core.h"
#include "SipEngine/core/network_utils.h"
#include "SipEngine/core/proxy_config.h"
#include "SipEngine/scrambling/scrambling_settings.h"
#include "tests/SipEngine/api/event_recorder.h"

namespace {

// Drives a fully initialised engine through its public interface, then reads the outcome from the
// core behind it, from the process-wide scrambling state or from the recorded observer entries. No
// peer answers, so the tests check stored settings and return codes rather than completed
// registrations or calls. Each test gets its own engine. SetUp fixes the probed addresses to
// loopback before creating it, and fetches the core only after Init has succeeded. TearDown
// deletes the engine while the observer member is still alive, then clears the encryption
// switches.
class FacadeOperations : public ::testing::Test {
 protected:
  void SetUp() override {
    route_probe_set_addresses("127.0.0.1", "::1");
    engine_ = CreateSipEngine();
    engine_->RegisterStateObserver(&observer_);
    ASSERT_EQ(engine_->Init(), 0);
    core_ = static_cast<SipEngineImpl*>(engine_)->core();
  }
  void TearDown() override {
    DeleteSipEngine(engine_);
    // These three switches belong to the process, not to the engine, so deleting the engine does
    // not reset them and the next test would inherit them.
    set_account_encryption(0);
    set_sip_key_encryption(0);
    set_rtp_key_encryption(0);
  }
  // Null until a registration has been accepted. It reads through core_, so it needs a completed
  // Init.
  ProxyConfig* account() const { return core_->default_account; }

  SipEngine* engine_ = nullptr;
  CallCore* core_ = nullptr;
  EventRecorder observer_;
};

TEST_F(FacadeOperations, RegisterWithPortBuildsTheAccountAndItsCredentials) {
  // Host and port arrive apart here and are joined in both URIs; SipRegister below takes them
  // already joined.
  ASSERT_EQ(0, engine_->SipRegisterWithPort("1001", "pw1001", "", "127.0.0.1", 5070));
  ASSERT_NE(nullptr, account());
  EXPECT_STREQ("sip:1001@127.0.0.1:5070", proxy_config_get_identity(account()));
  EXPECT_STREQ("sip:127.0.0.1:5070", proxy_config_get_server(account()));
  EXPECT_EQ(1800, proxy_config_get_expires(account()));
  EXPECT_TRUE(proxy_config_register_enabled(account()));
  EXPECT_FALSE(account()->publish_enabled);
  AuthInfo* info = find_auth_info(core_, nullptr, "1001");
  ASSERT_NE(nullptr, info);
  EXPECT_STREQ("pw1001", info->password);
  EXPECT_EQ(nullptr, info->realm);
  // Not yet registered: a new account replaces it.
  ASSERT_EQ(0, engine_->SipRegister("1002", "pw1002", "", "127.0.0.1:5070"));
  EXPECT_STREQ("sip:1002@127.0.0.1:5070", proxy_config_get_identity(account()));
  // A count of one shows that the second account took the first one's place instead of being added
  // beside it.
  EXPECT_EQ(1u, bctbx_list_size(core_->accounts));
}

TEST_F(FacadeOperations, MissingArgumentsAndAnUninitialisedEngineAreRefused) {
  EXPECT_EQ(-1, engine_->SipRegister(nullptr, "pw", "", "127.0.0.1"));
  EXPECT_EQ(-1, engine_->SipRegister("1001", nullptr, "", "127.0.0.1"));
  EXPECT_EQ(-1, engine_->SipRegister("1001", "pw", "", nullptr));
  EXPECT_EQ(-1, engine_->SetProxyRoute("127.0.0.1"));  // no account yet
  std::string long_host(130, 'h');
  EXPECT_EQ(-1, engine_->SipRegisterWithPort("1001", "pw", "", long_host.c_str(), 5070));
  // None of the refused registrations left an account behind. This is checked before Terminate
  // because account() reads through the core.
  EXPECT_EQ(nullptr, account());
  // The engine object still accepts calls after this: operations return -1, while the two queries
  // answer false and 0.
  engine_->Terminate();
  EXPECT_EQ(-1, engine_->SipRegister("1001", "pw", "", "127.0.0.1"));
  EXPECT_EQ(-1, engine_->MakeCall("1002", 0));
  EXPECT_EQ(-1, engine_->SetDtmfMode(DtmfSipInfo));
  EXPECT_FALSE(engine_->IsSipRegistered());
  EXPECT_EQ(0, engine_->GetCallDuration());
}

TEST_F(FacadeOperations, RouteGetsItsSchemeAndNoneRemovesIt) {
  ASSERT_EQ(0, engine_->SipRegister("1001", "pw", "", "127.0.0.1:5070"));
  // Needs the account registered above; without one the same call returns -1. The bare host and
  // port come back with "sip:" in front.
  EXPECT_EQ(0, engine_->SetProxyRoute("127.0.0.1:5080"));
  EXPECT_STREQ("sip:127.0.0.1:5080", proxy_config_get_route(account()));
  EXPECT_EQ(0, engine_->SetProxyRoute(nullptr));
  EXPECT_EQ(nullptr, proxy_config_get_route(account()));
}

TEST_F(FacadeOperations, DtmfModeSetsBothCoreFlags) {
  struct Row {
    int mode;
    bool rfc2833;
    bool sip_info;
  };
  // Mode 7 is outside the three handled values, yet returns 0 and clears both flags. It follows
  // mode 2, which set both, so the row proves that they are actively turned off.
  for (Row row : {Row{0, true, false}, Row{1, false, true}, Row{2, true, true}, Row{7, false, false}}) {
    EXPECT_EQ(0, engine_->SetDtmfMode(static_cast<DtmfMode>(row.mode)));
    EXPECT_EQ(row.rfc2833, core_get_use_rfc2833(core_)) << row.mode;
    EXPECT_EQ(row.sip_info, core_get_use_sip_info(core_)) << row.mode;
  }
}

TEST_F(FacadeOperations, RandomSipPortsLieFrom4024Upwards) {
  std::set<int> ports;
  // Each round picks a port afresh. The set drops repeats, so the check after the loop fails only
  // if all four rounds gave the same port.
  for (int round = 0; round < 4; ++round) {
    ASSERT_EQ(0, engine_->SetSipTransport(SipTransportUdp));
    SipTransports transports;
    core_get_sip_transports(core_, &transports);
    EXPECT_GE(transports.udp, 4024);
    EXPECT_LE(transports.udp, 7607 + 64);  // the next free port after the base at worst
    EXPECT_EQ(0, transports.tcp + transports.tls + transports.dtls);
    ports.insert(transports.udp);
  }
  EXPECT_GT(ports.size(), 1u);
  // Switching to TCP also has to drop the UDP port that the last round left set.
  ASSERT_EQ(0, engine_->SetSipTransport(SipTransportTcp));
  SipTransports tcp;
  core_get_sip_transports(core_, &tcp);
  EXPECT_EQ(0, tcp.udp);
  EXPECT_GE(tcp.tcp, 4024);
}

// Account mode is taken from the switch at each registration; SetEncryption turns the switch off
// for later registrations but leaves the flag an earlier registration set.
TEST_F(FacadeOperations, ScramblingSettingsTakeEffectInTheirOrder) {
  // This only arms the switch: the flag read on the next line stays 0 until SipRegister applies
  // it.
  EXPECT_EQ(0, engine_->SetAccountEncryption(1));
  EXPECT_EQ(0, get_account_encryption());
  ASSERT_EQ(0, engine_->SipRegister("1001", "pw1001", "", "127.0.0.1:5070"));
  EXPECT_EQ(1, get_account_encryption());
  scrambling::AccountCredentials credentials;
  scrambling::copy_account_credentials(credentials);
  // The user name is compared by its stored length, so the test does not rely on a terminating
  // zero.
  EXPECT_EQ(std::string("1001"), std::string(reinterpret_cast<char*>(credentials.user_name.bytes),
                                             credentials.user_name.length));
  EXPECT_EQ(scrambling::ScrambleMode::account, scrambling::sip_scramble_mode());

  EXPECT_EQ(0, engine_->SetEncryption(0, 0));
  EXPECT_EQ(1, get_account_encryption());
  // Registering again with the switch off is what clears the flag. The key mode checked below is
  // reached from this state, with account mode no longer in force.
  ASSERT_EQ(0, engine_->SipRegister("1001", "pw1001", "", "127.0.0.1:5070"));
  EXPECT_EQ(0, get_account_encryption());

  // The first argument governs SIP and the second RTP, so after the key is set only the SIP side
  // reports key encryption.
  EXPECT_EQ(0, engine_->SetEncryption(1, 0));
  EXPECT_EQ(0, engine_->SetEncryptionKey("secret", 6));
  EXPECT_TRUE(scrambling::sip_key_encryption());
  EXPECT_FALSE(scrambling::rtp_key_encryption());
  EXPECT_EQ(scrambling::ScrambleMode::key, scrambling::sip_scramble_mode());
}

TEST_F(FacadeOperations, MediaFlagsAndAutoAnswerReachTheCore) {
  EXPECT_EQ(0, engine_->SetDefaultMediaFlags(MediaAudio | MediaData));
  EXPECT_EQ(static_cast<unsigned>(MediaAudio | MediaData), core_->default_media_flags);
  EXPECT_EQ(0, engine_->EnableAutoAnswer(5));
  EXPECT_TRUE(core_get_auto_answer(core_));
  // The 3 is read back as turn_enabled 1, just as EnableSrtp(2) below ends as 1.
  EXPECT_EQ(0, engine_->EnableIce(1, 3));
  EXPECT_TRUE(core_get_ice_enabled(core_));
  EXPECT_EQ(1, core_->turn_enabled);
  EXPECT_EQ(0, engine_->SetTurnServer("user", "pass", "127.0.0.1:3478", 1));
  EXPECT_STREQ("127.0.0.1:3478", core_get_turn_server(core_));
  EXPECT_STREQ("user", core_get_turn_username(core_));
  EXPECT_TRUE(core_get_turn_over_tcp(core_));
  EXPECT_EQ(0, engine_->EnableSrtp(2));
  EXPECT_EQ(1, core_->srtp_for_new_calls);
}

TEST_F(FacadeOperations, VideoSizeIsKeptEvenOutsideTheTable) {
  // Starts at 0 so that the 8 read back must have been written by GetVideoSize.
  int index = 0;
  EXPECT_EQ(0, engine_->GetVideoSize(index));
  EXPECT_EQ(8, index);
  // The return value reports 31 as refused, but the index is stored all the same and the next read
  // returns it.
  EXPECT_EQ(-1, engine_->SetVideoSize(31));
  EXPECT_EQ(0, engine_->GetVideoSize(index));
  EXPECT_EQ(31, index);
}

// Entries the facade forwards as they come; without a call the media entry reports nothing.
TEST_F(FacadeOperations, ProbeDtmfAndMediaEntriesReachTheObserver) {
  // The core's callbacks are invoked directly, standing in for events that would otherwise need a
  // peer.
  core_->callbacks.network_quality(core_, 42, "12.50");
  core_->callbacks.dtmf_received(core_, nullptr, '5');
  core_->callbacks.media_streams_connected(core_, 1);
  // "media_connected" is among the requested names, so an entry for it would lengthen the string
  // and fail the comparison.
  EXPECT_EQ("network_quality 42, dtmf 5", observer_.sequence({"network_quality", "dtmf", "media_connected"}));
  engine_->DeRegisterStateObserver();
  // Uses 43 rather than 42 so that the entry recorded before deregistration cannot match.
  core_->callbacks.network_quality(core_, 43, nullptr);
  EXPECT_FALSE(observer_.saw("network_quality 43"));
}

}  // namespace
