// The facade's life cycle, its log masks and the engine answering a probe over loopback.
#include <gtest/gtest.h>

#include <cstring>

#include <nettle/arcfour.h>
#include <string>

#include "SipEngine/api/SipEngine.h"
#include "SipEngine/api/SipEngineImpl.h"
#include "SipEngine/core/call_core.h"
#include "SipEngine/core/network_utils.h"
#include "SipEngine/sal/engine_log.h"
#include "platform/foundation/clock.h"
#include "testing/support/kamailio.h"
#include "testing/support/peer_process.h"
#include "testing/support/ports.h"
#include "tests/SipEngine/api/recording_observer.h"

namespace {

using States = std::vector<int>;

// Checks the engine's life cycle through the states it reports to an observer, then its logging,
// trace, codec and TLS settings and its answer to a SIP probe. SetUp creates the engine but leaves
// Init to each test, since many of them look at what happens before or around it. A successful
// Init reports 0 and 1, a refused one 0 and 2, and ending a running engine adds 3. TearDown also
// resets the log handler and level mask, which would otherwise stay in force for the next test.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The route probe finds no network on loopback; nothing may reach the other interface.
    route_probe_set_addresses("127.0.0.1", "::1");
    engine_ = CreateSipEngine();
    engine_->RegisterStateObserver(&observer_);
  }
  void TearDown() override {
    // Also reached with a null pointer after a test that deleted the engine itself; deleting null
    // does nothing and returns 0.
    DeleteSipEngine(engine_);
    engine_log_set_handler(nullptr);
    engine_log_set_level_mask(24);
  }

  SipEngine* engine_ = nullptr;
  RecordingObserver observer_;
};

TEST_F(EngineTest, InitIterateTerminate) {
  EXPECT_EQ(engine_->Iterate(), -1);
  EXPECT_EQ(engine_->Terminate(), -1);
  ASSERT_EQ(engine_->Init(), 0);
  EXPECT_TRUE(engine_->IsInitialized());
  // With the virtual clock the loop moves time by hand, so 60 rounds of 100 ms cover the six
  // seconds without waiting.
  platform::clock_use_virtual();
  for (int i = 0; i < 60; ++i) {  // six seconds of the 0.1 s timer
    EXPECT_EQ(engine_->Iterate(), 0);
    platform::clock_advance_ms(100);
  }
  platform::clock_use_real();
  EXPECT_EQ(engine_->Init(), -1);  // the first core stays in use
  EXPECT_EQ(engine_->Iterate(), 0);
  EXPECT_EQ(engine_->Terminate(), 0);
  // The first Init gives 0 and 1, the refused second one 0 and 2, and Terminate 3. The Iterate and
  // Terminate calls refused at the start report nothing.
  EXPECT_EQ(observer_.states, (States{0, 1, 0, 2, 3}));
  EXPECT_FALSE(engine_->IsInitialized());
  EXPECT_EQ(engine_->Iterate(), -1);
}

TEST_F(EngineTest, InitAfterTerminateWorksLikeTheFirst) {
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(engine_->Init(), 0);
    EXPECT_EQ(engine_->Iterate(), 0);
    EXPECT_EQ(engine_->Terminate(), 0);
  }
  // Each round adds the same 0, 1, 3, so nothing left over from one run changes the next.
  EXPECT_EQ(observer_.states, (States{0, 1, 3, 0, 1, 3, 0, 1, 3}));
}

// The SIP stack is the process's: a second engine cannot start while the first holds it.
TEST_F(EngineTest, FailedInitLeavesTheEngineUsableLater) {
  ASSERT_EQ(engine_->Init(), 0);
  SipEngine* second = CreateSipEngine();
  RecordingObserver second_observer;
  second->RegisterStateObserver(&second_observer);
  // Here -2 says that the core could not start, as opposed to the -1 for an engine that already
  // has one.
  EXPECT_EQ(second->Init(), -2);
  EXPECT_EQ(second_observer.states, (States{0, 2}));
  EXPECT_EQ(second->Iterate(), -1);
  EXPECT_FALSE(second->IsInitialized());
  // The failed start must not displace the running engine as the process's current one.
  EXPECT_EQ(sip_engine_current(), engine_);
  EXPECT_EQ(engine_->Iterate(), 0);
  // Gives up the SIP stack, which is what lets the second engine's next Init succeed.
  engine_->Terminate();
  EXPECT_EQ(second->Init(), 0);
  EXPECT_EQ(second->Iterate(), 0);
  // Deleting a running engine terminates it first, hence the closing 3 in its states; the caller's
  // pointer is set to null.
  EXPECT_EQ(DeleteSipEngine(second), 1);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(second_observer.states, (States{0, 2, 0, 1, 3}));
}

TEST_F(EngineTest, DeleteTerminatesFirst) {
  SipEngine* none = nullptr;
  EXPECT_EQ(DeleteSipEngine(none), 0);
  ASSERT_EQ(engine_->Init(), 0);
  EXPECT_EQ(DeleteSipEngine(engine_), 1);
  EXPECT_EQ(engine_, nullptr);
  EXPECT_EQ(observer_.states, (States{0, 1, 3}));
  EXPECT_EQ(sip_engine_current(), nullptr);
}

TEST_F(EngineTest, WithoutObserverInitIsSilent) {
  engine_->DeRegisterStateObserver();
  EXPECT_EQ(engine_->Init(), 0);
  EXPECT_TRUE(observer_.states.empty());
}

TEST_F(EngineTest, LogMasks) {
  ASSERT_EQ(engine_->Init(), 0);
  engine_->EnableLog(1);
  engine_debug("debug line %d", 1);
  // Debug lines arrive at the observer with level 1 and errors with level 8. EnableLog(0) silences
  // the first kind only, so errors still get through.
  EXPECT_TRUE(observer_.logged(1, "debug line 1"));
  engine_->EnableLog(0);
  engine_debug("debug line %d", 2);
  engine_error("error line");
  EXPECT_FALSE(observer_.logged(1, "debug line 2"));
  EXPECT_TRUE(observer_.logged(8, "error line"));
}

TEST_F(EngineTest, TraceFileIsCut) {
  // Longer than the trace settings hold: of the 300 characters 255 are kept, with a terminating
  // zero behind them.
  std::string path(300, 'p');
  engine_->SetTraceFilter(7);
  engine_->SetTraceFile(path.c_str());
  ASSERT_EQ(engine_->Init(), 0);
  EXPECT_EQ(std::strlen(sip_engine_trace_settings().file), 255u);
  EXPECT_EQ(sip_engine_trace_settings().filter, 7);
  // Null withdraws the file name; the effect is looked at after a fresh Init.
  engine_->SetTraceFile(nullptr);
  engine_->Terminate();
  engine_->Init();
  EXPECT_EQ(sip_engine_trace_settings().file_set, 0);
}

TEST_F(EngineTest, OperationsOfLaterPartsAreNotAvailable) {
  ASSERT_EQ(engine_->Init(), 0);
  EXPECT_EQ(engine_->MakeCall("1002", 0), -1);
  EXPECT_EQ(engine_->SipRegister("1001", "pw1001", "", "127.0.0.1"), -1);
  EXPECT_FALSE(engine_->IsSipRegistered());
  EXPECT_FALSE(engine_->IsInCall());
}

TEST_F(EngineTest, CodecOutOfRangeLeavesTheRecord) {
  ASSERT_EQ(engine_->Init(), 0);
  CodecDescription codec{};
  // A marker that would be lost if a refused call cleared or filled the record.
  codec.user_value = 42;
  // The count itself is the first index past the end, and -1 lies just below the range, so both
  // borders are covered.
  EXPECT_EQ(engine_->GetAudioCodec(engine_->GetNumOfAudioCodecs(), codec, 0), -1);
  EXPECT_EQ(engine_->GetAudioCodec(-1, codec, 0), -1);
  EXPECT_EQ(codec.user_value, 42);
  EXPECT_EQ(codec.name[0], '\0');
}

TEST_F(EngineTest, EncryptedTlsSettingsAreDeciphered) {
  ASSERT_EQ(engine_->Init(), 0);
  const std::string secret = "client key password";
  std::string sealed(secret.size(), '\0');
  arcfour_ctx cipher;
  // RC4 is symmetric, so encrypting here with the same key and key length yields exactly what the
  // setter can turn back. The result may contain zero bytes, which is why its length is passed
  // along.
  arcfour_set_key(&cipher, 10, reinterpret_cast<const uint8_t*>(SIPENGINE_TLS_KEY));
  arcfour_crypt(&cipher, secret.size(), reinterpret_cast<uint8_t*>(sealed.data()),
                reinterpret_cast<const uint8_t*>(secret.data()));
  EXPECT_EQ(engine_->SetEncryptedTlsKeyPassword(reinterpret_cast<const unsigned char*>(sealed.data()),
                                                static_cast<int>(sealed.size())),
            0);
  SalContext* sal = static_cast<SipEngineImpl*>(engine_)->core()->sal;
  EXPECT_EQ(std::string(sal->tls.client_key_password), secret);
  // The same sealed bytes are used again. They decipher correctly only if each setter starts the
  // key stream afresh instead of continuing from the previous call.
  engine_->SetEncryptedTlsCertData(reinterpret_cast<const unsigned char*>(sealed.data()),
                                   static_cast<int>(sealed.size()));
  EXPECT_EQ(std::string(sal->tls.client_cert_data), secret);
}

TEST_F(EngineTest, EncryptedTlsSettingOfLengthZeroIsEmpty) {
  ASSERT_EQ(engine_->Init(), 0);
  // A null pointer is accepted when the length is 0, and the setting becomes an empty string.
  EXPECT_EQ(engine_->SetEncryptedTlsKeyPassword(nullptr, 0), 0);
  auto* impl = static_cast<SipEngineImpl*>(engine_);
  EXPECT_STREQ(impl->core()->sal->tls.client_key_password, "");
}

TEST_F(EngineTest, AnswersAnOptionsProbeOverUdp) {
  ASSERT_EQ(engine_->Init(), 0);
  // Needed for the last check, which looks for the stack's own trace in the observer.
  engine_->EnableLog(1);
  CallCore* core = static_cast<SipEngineImpl*>(engine_)->core();
  SipTransports ports;
  ports.udp = testing_support::free_udp_port();
  core_set_sip_transports(core, &ports);
  EXPECT_EQ(engine_->SetNetworkReachable(1), 0);
  // The socket has to be bound before sipp starts, or the probe would go to a port where nobody
  // listens.
  ASSERT_TRUE(testing_support::wait_udp_bound(ports.udp, 2000));

  testing_support::TempDir dir("engine-options");
  testing_support::PeerProcess sipp;
  ASSERT_TRUE(sipp.start({"sipp", "-sf", testing_support::testing_file("sipp/spine/uac_options.xml"), "-i",
                          "127.0.0.1", "-p", std::to_string(testing_support::free_udp_port()), "-m", "1",
                          "-nostdin", "-timeout", "10s", "127.0.0.1:" + std::to_string(ports.udp)},
                         dir.file("sipp.log")));
  int code = -1;
  // The engine works only when iterated, so waiting for sipp alternates with Iterate: up to 100
  // rounds of at most 100 ms, about ten seconds. A code still negative afterwards means sipp never
  // finished, and the check below fails with its log.
  for (int i = 0; i < 100 && code < 0; ++i) {
    EXPECT_EQ(engine_->Iterate(), 0);
    code = sipp.wait(100);
  }
  EXPECT_EQ(code, 0) << sipp.log();
  // The stack's own traces reach the observer through the engine log.
  EXPECT_TRUE(observer_.logged_starting(2, "Received message: \nOPTIONS sip:engine@127.0.0.1:"));
}

}  // namespace
