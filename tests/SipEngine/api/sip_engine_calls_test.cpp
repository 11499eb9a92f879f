// The facade's accounts and calls on 127.0.0.1, heard through a recording observer: registration
// at kamailio, calls both ways with sipcall as the other engine, DTMF, hold, resume, hang-up,
// failures, RFC 2833 DTMF plain and scrambled, call statistics, and the texts the facade refuses
// to build addresses from.
#include <arpa/inet.h>
#include <eXosip2/eXtl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "SipEngine/api/SipEngine.h"
#include "SipEngine/api/SipEngineImpl.h"
#include "SipEngine/core/call_core.h"
#include "SipEngine/core/network_utils.h"
#include "SipEngine/media/rtp_scrambler.h"
#include "SipEngine/scrambling/scrambling_settings.h"
#include "testing/support/files.h"
#include "testing/support/kamailio.h"
#include "testing/support/ports.h"
#include "testing/support/sipcall_process.h"
#include "tests/SipEngine/api/engine_pump.h"
#include "tests/SipEngine/api/event_recorder.h"

namespace {

const std::vector<std::string> kCallEvents = {"new_call", "processing", "ringing", "connected", "streams_running",
                                              "paused", "paused_by_remote", "resume", "resume_by_remote", "ended",
                                              "failed", "dtmf", "report"};

class FacadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    route_probe_set_addresses("127.0.0.1", "::1");
    engine_ = CreateSipEngine();
    engine_->RegisterStateObserver(&observer_);
    ASSERT_EQ(engine_->Init(), 0);
    SipTransports ports;
    ports.udp = testing_support::free_udp_port();
    core_set_sip_transports(static_cast<SipEngineImpl*>(engine_)->core(), &ports);
    sip_port_ = ports.udp;
    engine_->SetNetworkReachable(1);
    // Via and Contact carry 127.0.0.1, not the machine's other interface.
    eXtl_udp.tl_masquerade_contact("127.0.0.1", sip_port_);
    engine_->SetDtmfMode(DtmfSipInfo);
  }
  void TearDown() override { DeleteSipEngine(engine_); }

  bool iterate_until(const std::function<bool()>& done, int timeout_ms = 8000) {
    return iterate_engine_until(engine_, done, timeout_ms);
  }
  bool wait_event(const std::string& event, int timeout_ms = 8000) {
    return iterate_until([&] { return observer_.saw(event); }, timeout_ms);
  }
  bool register_at_kamailio(const char* user = "1001", const char* password = "pw1001") {
    if (!kamailio_.port() || kamailio_.port() < 0) {
      if (!kamailio_.start()) return false;
    }
    return engine_->SipRegisterWithPort(user, password, "", "127.0.0.1", kamailio_.port()) == 0 &&
           wait_event("registration 2 200");
  }
  std::string kamailio_server() const { return kamailio_.address(); }
  // A sipp of testing/sipp/calls: a callee (its port), or a caller of our SIP port.
  int start_sipp(const std::string& scenario, bool caller, const std::vector<std::string>& extra = {}) {
    const int port = testing_support::free_udp_port();
    std::vector<std::string> argv = {"timeout", "30", "sipp"};
    if (caller) argv.push_back("127.0.0.1:" + std::to_string(sip_port_));
    const std::string path = scenario[0] == '/' ? scenario : testing_support::testing_file("sipp/calls/" + scenario);
    argv.insert(argv.end(), {"-sf", path, "-i", "127.0.0.1", "-p", std::to_string(port), "-m", "1", "-nostdin"});
    argv.insert(argv.end(), extra.begin(), extra.end());
    if (!sipp_.start(argv, dir_.file("sipp.log"))) return -1;
    return caller || testing_support::wait_udp_bound_by(sipp_.pid(), port, 5000) ? port : -1;
  }
  // A scenario of testing/sipp/calls with each text replaced once, written into the test's folder.
  std::string edited_scenario(const std::string& name, const std::vector<std::pair<std::string, std::string>>& edits) {
    std::string text = testing_support::read_file(testing_support::testing_file("sipp/calls/" + name));
    for (const auto& [key, value] : edits) text.replace(text.find(key), key.size(), value);
    std::ofstream(dir_.file(name)) << text;
    return dir_.file(name);
  }
  // The refusing callee with this answer written in.
  std::string refusing_scenario(const std::string& code, const std::string& phrase) {
    return edited_scenario("uas_refuse.xml", {{"@CODE@", code}, {"@PHRASE@", phrase}, {"@HEADERS@", ""}});
  }
  testing_support::TempDir dir_;
  testing_support::PeerProcess sipp_;

  SipEngine* engine_ = nullptr;
  EventRecorder observer_;
  testing_support::Kamailio kamailio_;
  int sip_port_ = -1;
};

TEST_F(FacadeTest, RegistrationReportsProgressAndSuccess) {
  ASSERT_TRUE(register_at_kamailio()) << observer_.sequence({"registration"}) << kamailio_.log();
  EXPECT_TRUE(engine_->IsSipRegistered());
  // A second account while the first is registered is refused and leaves it alone.
  EXPECT_EQ(0, engine_->SetAccountEncryption(1));
  EXPECT_EQ(-2, engine_->SipRegister("1002", "pw1002", "", kamailio_server().c_str()));
  EXPECT_TRUE(engine_->IsSipRegistered());
  // Refused, but the account-encryption settings of the attempt are in force.
  EXPECT_EQ(1, get_account_encryption());
  set_account_encryption(0);
  EXPECT_EQ("registration 1 100, registration 2 200", observer_.sequence({"registration"}));
  EXPECT_EQ(0, engine_->SipUnregister());
  EXPECT_FALSE(engine_->IsSipRegistered());
  // The removed account still hears its un-REGISTER answered, and nothing registers it again.
  ASSERT_TRUE(wait_event("registration 3 99")) << observer_.sequence({"registration"});
  iterate_until([] { return false; }, 300);
  EXPECT_EQ("registration 1 100, registration 2 200, registration 3 99", observer_.sequence({"registration"}));
  EXPECT_EQ(0, observer_.foreign_thread_events);
}

TEST_F(FacadeTest, UnregisterWhileTheRegisterIsOnItsWayTakesTheBindingBack) {
  ASSERT_TRUE(kamailio_.start()) << kamailio_.log();
  ASSERT_EQ(0, engine_->SipRegisterWithPort("1001", "pw1001", "", "127.0.0.1", kamailio_.port()));
  ASSERT_TRUE(wait_event("registration 1 100")) << observer_.sequence({"registration"});
  EXPECT_EQ(0, engine_->SipUnregister());
  // The registrar's 200 for the removed account is answered with an un-REGISTER, never reported.
  ASSERT_TRUE(wait_event("registration 3 99")) << observer_.sequence({"registration"});
  iterate_until([] { return false; }, 300);
  EXPECT_EQ("registration 1 100, registration 3 99", observer_.sequence({"registration"}));
  EXPECT_FALSE(engine_->IsSipRegistered());
}

TEST_F(FacadeTest, RefusedCredentialsFailWithTheRegistrarsCode) {
  ASSERT_TRUE(kamailio_.start()) << kamailio_.log();
  ASSERT_EQ(0, engine_->SipRegisterWithPort("1001", "wrong", "", "127.0.0.1", kamailio_.port()));
  ASSERT_TRUE(wait_event("registration 4 403")) << observer_.sequence({"registration"});
  EXPECT_FALSE(engine_->IsSipRegistered());
}

// Typed texts that would change the structure of "sip:user@server" are refused before anything
// happens; numbers the number rules flatten, and numbers with letters, pass.
TEST_F(FacadeTest, TypedTextsThatCouldChangeTheAddressAreRefused) {
  for (const char* user : {"10 01", "1001>", "1001@evil", "1001;lr", "a\"b", "1001\r\nX: y", "x?y", "a:b", "a&b", ""})
    EXPECT_EQ(-1, engine_->SipRegister(user, "pw", "", "127.0.0.1:5070")) << user;
  for (const char* server : {"127.0.0.1>", "127.0.0.1;transport=tcp", "host name", "[::1", "127.0.0.1:50x", "a@b", "127.0.0.1:0", "127.0.0.1:65536"})
    EXPECT_EQ(-1, engine_->SipRegister("1001", "pw", "", server)) << server;
  EXPECT_TRUE(observer_.sequence({"registration"}).empty());

  ASSERT_EQ(0, engine_->SipRegister("1001", "pw", "", "127.0.0.1:9"));
  for (const char* number : {"1002>", "10 02a", "1002;x=y", "1002@other", "<sip:x>", "1002\n"})
    EXPECT_EQ(-1, engine_->MakeCall(number, 0)) << number;
  EXPECT_EQ(-1, engine_->MakeCallToUri("sip:1002@127.0.0.1\r\nX: y", 0));
  EXPECT_EQ(-1, engine_->TransferCall("1002>"));
  EXPECT_FALSE(observer_.saw("processing"));
  EXPECT_TRUE(observer_.sequence({"new_call"}).empty());
}

TEST_F(FacadeTest, MakeCallWithoutAccountMakesNoCallButReturnsZero) {
  EXPECT_EQ(-1, engine_->MakeCall(nullptr, 0));
  EXPECT_EQ(0, engine_->MakeCall("1002", 1));
  EXPECT_FALSE(engine_->IsInCall());
  EXPECT_EQ(MediaAudio | MediaVideo, static_cast<int>(static_cast<SipEngineImpl*>(engine_)->core()->default_media_flags));
  EXPECT_EQ(-1, engine_->SendDtmf('5'));
  CallStatistics statistics{};
  EXPECT_EQ(-1, engine_->GetCallStatistics(&statistics));
  EXPECT_EQ(-1, engine_->AnswerCall(0));
  EXPECT_EQ(-1, engine_->SetCallUserData(3));
}

TEST_F(FacadeTest, OutgoingCallRunsThroughEveryStateToItsReport) {
  ASSERT_TRUE(register_at_kamailio()) << kamailio_.log();
  testing_support::SipcallProcess callee;
  ASSERT_GT(callee.start("callee", "pw1002", {"--server", kamailio_server(), "--user", "1002", "--answer",
                                              "--answer-after", "1"}),
            0);
  ASSERT_TRUE(callee.wait_line("registration 2 200", 8000)) << callee.log();
  ASSERT_EQ(0, engine_->MakeCallWithUserData("1002", 0, 42));
  ASSERT_TRUE(wait_event("streams_running 0")) << observer_.sequence(kCallEvents) << callee.log();
  EXPECT_TRUE(engine_->IsInCall());
  EXPECT_FALSE(engine_->IsIncomingCall());
  // Digits follow once the callee has taken the ACK too.
  ASSERT_TRUE(iterate_until([&] { return callee.has_line("streams_running 0"); }, 5000)) << callee.log();
  EXPECT_EQ(0, engine_->SendDtmf('5'));
  ASSERT_TRUE(iterate_until([&] { return callee.has_line("dtmf 53 5"); }, 5000)) << callee.log();
  EXPECT_EQ(0, engine_->SendDtmf('#'));
  ASSERT_TRUE(iterate_until([&] { return callee.has_line("dtmf 35 #"); }, 5000)) << callee.log();
  // A second of voice both ways is in the audio channel's counters.
  iterate_until([] { return false; }, 1000);
  CallStatistics statistics{};
  ASSERT_EQ(0, engine_->GetCallStatistics(&statistics));
  EXPECT_GT(statistics.packetsSent, 20);
  EXPECT_GT(statistics.packetsReceived, 20);
  EXPECT_GT(statistics.bytesSent, statistics.packetsSent * 12);
  EXPECT_EQ(0, engine_->PauseCall());
  ASSERT_TRUE(wait_event("paused"));
  EXPECT_EQ(0, engine_->ResumeCall());
  ASSERT_TRUE(iterate_until([&] { return observer_.count("streams_running 0") == 2; }));
  EXPECT_EQ(0, engine_->TerminateCall());
  ASSERT_TRUE(wait_event("ended"));
  EXPECT_EQ("new_call 0 1002 0, processing, ringing 0, connected, streams_running 0, paused, resume, "
            "streams_running 0, report 1001>1002 status 0 direction 0, ended",
            observer_.sequence(kCallEvents));
  ASSERT_EQ(1u, observer_.reports.size());
  EXPECT_EQ(42, observer_.reports[0].user_datum);
  EXPECT_EQ(0, observer_.foreign_thread_events);

  EXPECT_EQ(0, callee.wait(8000)) << callee.log();
  const std::string heard = callee.events({"new_call", "connected", "streams_running", "dtmf", "paused_by_remote",
                                           "resume_by_remote", "report", "ended"});
  EXPECT_EQ("new_call 1 1001 0, connected, streams_running 0, dtmf 53 5, dtmf 35 #, paused_by_remote, "
            "resume_by_remote, streams_running 0, report from=1001 to=1002 status=0 direction=1",
            heard.substr(0, heard.find(" duration=")))
      << callee.log();
  EXPECT_NE(std::string::npos, heard.find("user_datum=0, ended")) << heard;
}

TEST_F(FacadeTest, IncomingCallIsAnsweredHeldByThePeerAndHungUpByIt) {
  ASSERT_TRUE(register_at_kamailio()) << kamailio_.log();
  observer_.on_incoming = [this] { engine_->AnswerCall(0); };
  testing_support::SipcallProcess caller;
  ASSERT_GT(caller.start("caller", "pw1002", {"--server", kamailio_server(), "--user", "1002", "--call", "1001",
                                              "--dtmf", "7", "--hold-after", "1", "--resume-after", "2",
                                              "--hangup-after", "3"}),
            0);
  ASSERT_TRUE(wait_event("ended", 15000)) << observer_.sequence(kCallEvents) << caller.log();
  EXPECT_EQ("new_call 1 1002 0, connected, streams_running 0, dtmf 7, paused_by_remote, resume_by_remote, "
            "streams_running 0, report 1002>1001 status 0 direction 1, ended",
            observer_.sequence(kCallEvents));
  EXPECT_EQ(0, observer_.foreign_thread_events);
  EXPECT_EQ(0, caller.wait(8000)) << caller.log();
}

TEST_F(FacadeTest, CallToAnUnknownNumberFailsWithTheProxysCode) {
  ASSERT_TRUE(register_at_kamailio()) << kamailio_.log();
  ASSERT_EQ(0, engine_->MakeCall("1003", 0));
  ASSERT_TRUE(wait_event("failed 404")) << observer_.sequence(kCallEvents);
  EXPECT_EQ("new_call 0 1003 0, processing, report 1001>1003 status 1 direction 0, failed 404",
            observer_.sequence(kCallEvents));
  EXPECT_FALSE(engine_->IsInCall());
}

struct SippFlow {
  const char* name;
  const char* scenario;  // a callee of ours, or a caller (uac_*)
  const char* refusal;   // code and phrase written into the refusing callee
  bool answer;           // a caller's call is answered once it rings
  const char* expected;
};

// A UDP socket on 127.0.0.1 that stands for a peer's audio stream.
class RtpSink {
 public:
  RtpSink() : port_(testing_support::free_udp_port()), socket_(socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bound_ = bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RtpSink() { close(socket_); }
  bool bound() const { return bound_; }
  int port() const { return port_; }
  // The next packet, empty when none is waiting.
  std::vector<uint8_t> receive() {
    std::vector<uint8_t> packet(2048);
    socklen_t size = sizeof sender_;
    const ssize_t length = recvfrom(socket_, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&sender_), &size);
    packet.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return packet;
  }
  // Back to where the last packet came from: the engine's audio socket.
  bool reply(const std::vector<uint8_t>& packet) {
    return sender_.sin_port != 0 && sendto(socket_, packet.data(), packet.size(), 0,
                                           reinterpret_cast<const sockaddr*>(&sender_), sizeof sender_) > 0;
  }

 private:
  int port_;
  int socket_;
  bool bound_ = false;
  sockaddr_in sender_{};
};

// An RTP packet of version 2 whose payload is the start of telephone event `event` (RFC 4733).
bool is_telephone_event(const std::vector<uint8_t>& packet, int event) {
  constexpr size_t kHeader = 12;
  return packet.size() == kHeader + 4 && (packet[0] >> 6) == 2 && packet[kHeader] == event;
}

// The RFC 4733 packets of one 100 ms key press under payload type `type`: a start, a middle, and
// the end three times, all with the event's one timestamp.
std::vector<std::vector<uint8_t>> telephone_event_packets(int type, int event, uint16_t first_sequence) {
  std::vector<std::vector<uint8_t>> packets;
  const uint32_t timestamp = 160u * first_sequence;
  const uint16_t durations[] = {160, 480, 800, 800, 800};
  for (int i = 0; i < 5; ++i) {
    const uint16_t sequence = static_cast<uint16_t>(first_sequence + i);
    const bool end = i >= 2;
    packets.push_back({0x80, static_cast<uint8_t>((i == 0 ? 0x80 : 0) | type), static_cast<uint8_t>(sequence >> 8),
                       static_cast<uint8_t>(sequence), static_cast<uint8_t>(timestamp >> 24),
                       static_cast<uint8_t>(timestamp >> 16), static_cast<uint8_t>(timestamp >> 8),
                       static_cast<uint8_t>(timestamp), 0x12, 0x34, 0x56, 0x78, static_cast<uint8_t>(event),
                       static_cast<uint8_t>((end ? 0x80 : 0) | 10), static_cast<uint8_t>(durations[i] >> 8),
                       static_cast<uint8_t>(durations[i])});
  }
  return packets;
}

struct PeerEvents {
  const char* name;
  const char* scenario;  // a caller (uac_*) whose audio goes to the sink, or a callee of ours
  std::vector<std::pair<std::string, std::string>> sdp_edits;  // "@SINK@" stands for the sink's port
  int sent_as;           // the payload type our digit must leave under; -1: none may leave
  int press_7_as, press_9_as;  // the peer presses 7 and then 9 under these payload types
  const char* reported;  // what OnDtmfReceived must have reported of the two
};

class PeersTelephoneEventNumber : public FacadeTest, public ::testing::WithParamInterface<PeerEvents> {};

// A peer that is not our engine negotiates telephone-event under its own number, or not at all.
// Our digit leaves under the peer's number only, and the peer's keys arrive as OnDtmfReceived
// under the number our side declared: the peer's when it offered, ours (106) when we offered,
// whatever number its answer gave. A packet under any other number is no key. Without
// telephone-event in the offer no event packet leaves at all: the peer could not read it.
TEST_P(PeersTelephoneEventNumber, CarriesDtmfBothWays) {
  const PeerEvents& peer = GetParam();
  const bool peer_calls = std::string(peer.scenario).rfind("uac_", 0) == 0;
  ASSERT_EQ(0, engine_->SetDtmfMode(DtmfRfc2833));
  observer_.on_incoming = [this] { engine_->AnswerCall(0); };
  RtpSink sink;
  ASSERT_TRUE(sink.bound());
  std::vector<std::pair<std::string, std::string>> edits = peer.sdp_edits;
  for (auto& edit : edits)
    if (const size_t at = edit.second.find("@SINK@"); at != std::string::npos)
      edit.second.replace(at, 6, std::to_string(sink.port()));
  const std::string scenario = edited_scenario(peer.scenario, edits);
  const std::vector<std::string> caller_audio = {"-set", "rtp_port", std::to_string(sink.port())};
  const int sipp_port = start_sipp(scenario, peer_calls, peer_calls ? caller_audio : std::vector<std::string>{});
  ASSERT_GT(sipp_port, 0) << sipp_.log();
  if (!peer_calls) {
    ASSERT_EQ(0, engine_->MakeCallToUri(("sip:callee@127.0.0.1:" + std::to_string(sipp_port)).c_str(), 0));
  }
  ASSERT_TRUE(wait_event("streams_running 0")) << observer_.sequence(kCallEvents) << sipp_.log();
  ASSERT_EQ(0, engine_->SendDtmf('5'));
  std::vector<int> event_types;  // of the packets that carry our key
  int audio_packets = 0, iterations_since_press = -1;
  iterate_until([&] {
    for (std::vector<uint8_t> packet = sink.receive(); !packet.empty(); packet = sink.receive()) {
      if (is_telephone_event(packet, 5)) event_types.push_back(packet[1] & 0x7f);
      audio_packets += (packet[1] & 0x7f) == 0;
    }
    if (iterations_since_press < 0 && audio_packets > 0) {
      for (const auto& packet : telephone_event_packets(peer.press_7_as, 7, 100)) sink.reply(packet);
      for (const auto& packet : telephone_event_packets(peer.press_9_as, 9, 200)) sink.reply(packet);
      iterations_since_press = 0;
    }
    // The sipp callee waits for our BYE; the sipp caller hangs up by itself.
    if (!peer_calls && iterations_since_press >= 0 && ++iterations_since_press == 75) engine_->TerminateCall();
    return observer_.saw("ended");
  }, 10000);
  EXPECT_TRUE(observer_.saw("ended")) << observer_.sequence(kCallEvents) << sipp_.log();
  EXPECT_GT(audio_packets, 0);
  if (peer.sent_as < 0) {
    EXPECT_TRUE(event_types.empty()) << event_types.size() << " event packets";
  } else {
    EXPECT_FALSE(event_types.empty());
    EXPECT_EQ(std::vector<int>(event_types.size(), peer.sent_as), event_types);
  }
  EXPECT_EQ(peer.reported, observer_.sequence({"dtmf"}));
  EXPECT_EQ(0, observer_.foreign_thread_events) << "keys are reported on the thread that iterates";
  EXPECT_EQ(0, sipp_.wait(5000)) << sipp_.log();
}

const std::pair<std::string, std::string> kAnswerAudio = {"m=audio [media_port] RTP/AVP 0\na=rtpmap:0 PCMU/8000",
                                                          "m=audio @SINK@ RTP/AVP 0 101\na=rtpmap:0 PCMU/8000\n"
                                                          "a=rtpmap:101 telephone-event/8000"};

INSTANTIATE_TEST_SUITE_P(
    Peers, PeersTelephoneEventNumber,
    ::testing::Values(
        PeerEvents{"CallerOffers101", "uac_rtp_sink.xml", {}, 101, 101, 106, "dtmf 7"},
        PeerEvents{"CallerOffers96",
                   "uac_rtp_sink.xml",
                   {{"RTP/AVP 0 101", "RTP/AVP 0 96"}, {"rtpmap:101 telephone-event", "rtpmap:96 telephone-event"}},
                   96, 96, 106, "dtmf 7"},
        PeerEvents{"CallerOffersNone",
                   "uac_rtp_sink.xml",
                   {{"RTP/AVP 0 101", "RTP/AVP 0"}, {"a=rtpmap:101 telephone-event/8000\n", ""}},
                   -1, 101, 106, ""},
        PeerEvents{"CalleeAnswers101", "uas_answer.xml", {kAnswerAudio}, 101, 106, 101, "dtmf 7"}),
    [](const ::testing::TestParamInfo<PeerEvents>& info) { return std::string(info.param.name); });

struct DtmfScrambling {
  const char* name;
  int rtp_key;             // the RTP flag of SetEncryption
  bool account_switch;     // then the key flag on and SetAccountEncryption (1), no account registration
  bool scrambled;
};

class Rfc2833Dtmf : public FacadeTest, public ::testing::WithParamInterface<DtmfScrambling> {};

// The digit leaves in the audio channel as telephone events; with RTP key scrambling switched on
// before the call they are RC4-enciphered with the key text, and plain again once deciphered.
// SetAccountEncryption switches the media engine's scrambling on as well: with no account
// registration the key flag left from before decides the mode.
TEST_P(Rfc2833Dtmf, TravelsInTheAudioChannel) {
  const DtmfScrambling& scrambling = GetParam();
  const std::string key = "a key of both ends";
  ASSERT_EQ(0, engine_->SetEncryption(0, scrambling.rtp_key));
  if (scrambling.account_switch) {
    set_rtp_key_encryption(true);
    EXPECT_EQ(0, engine_->SetAccountEncryption(1));
  }
  ASSERT_EQ(0, engine_->SetEncryptionKey(key.c_str(), static_cast<int>(key.size())));
  ASSERT_EQ(0, engine_->SetDtmfMode(DtmfRfc2833));
  observer_.on_incoming = [this] { engine_->AnswerCall(0); };
  RtpSink sink;
  ASSERT_TRUE(sink.bound());
  ASSERT_GT(start_sipp("uac_rtp_sink.xml", true, {"-set", "rtp_port", std::to_string(sink.port())}), 0);
  ASSERT_TRUE(wait_event("streams_running 0")) << observer_.sequence(kCallEvents) << sipp_.log();
  ASSERT_EQ(0, engine_->SendDtmf('5'));
  media::ScrambleParams params;
  params.mode = scrambling.scrambled ? scrambling::ScrambleMode::key : scrambling::ScrambleMode::plain;
  params.key = reinterpret_cast<const uint8_t*>(key.data());
  params.key_length = key.size();
  int events = 0, plain_events = 0;
  iterate_until([&] {
    for (std::vector<uint8_t> packet = sink.receive(); !packet.empty(); packet = sink.receive()) {
      std::vector<uint8_t> deciphered(packet.size() + 2);
      deciphered.resize(static_cast<size_t>(media::unscramble_rtp(params, packet.data(), static_cast<int>(packet.size()),
                                                                  deciphered.data())));
      events += is_telephone_event(deciphered, 5);
      plain_events += is_telephone_event(packet, 5);
    }
    return observer_.saw("ended");
  }, 10000);
  EXPECT_TRUE(observer_.saw("ended")) << observer_.sequence(kCallEvents) << sipp_.log();
  EXPECT_GT(events, 0) << sipp_.log();
  EXPECT_EQ(scrambling.scrambled ? 0 : events, plain_events);
  engine_->SetEncryption(0, 0);  // the key flag is process-wide
}

INSTANTIATE_TEST_SUITE_P(Scrambling, Rfc2833Dtmf,
                         ::testing::Values(DtmfScrambling{"Plain", 0, false, false}, DtmfScrambling{"RtpKey", 1, false, true},
                                           DtmfScrambling{"AccountSwitch", 0, true, true}),
                         [](const ::testing::TestParamInfo<DtmfScrambling>& info) {
                           return std::string(info.param.name);
                         });

class SippCallFlow : public FacadeTest, public ::testing::WithParamInterface<SippFlow> {};

// Digits typed faster than the peer answers leave one INFO at a time, in order: a proxy may pass
// two unanswered INFOs on out of order, and the peer refuses the older one.
TEST_F(FacadeTest, BackToBackDigitsWaitForTheAnswerToTheEarlierInfo) {
  const int port = start_sipp("uas_slow_info_answer.xml", false);
  ASSERT_GT(port, 0) << sipp_.log();
  ASSERT_EQ(0, engine_->MakeCallToUri(("sip:callee@127.0.0.1:" + std::to_string(port)).c_str(), 0));
  ASSERT_TRUE(wait_event("streams_running 0")) << observer_.sequence(kCallEvents) << sipp_.log();
  EXPECT_EQ(0, engine_->SendDtmf('5'));
  EXPECT_EQ(0, engine_->SendDtmf('#'));
  int code = -1;
  // The peer answers the first INFO after 800 ms and the second at once; then the call ends.
  iterate_until([&] { return (code = sipp_.wait(0)) != -1; }, 1500);
  EXPECT_EQ(-1, code) << sipp_.log();
  EXPECT_EQ(0, engine_->TerminateCall());
  iterate_until([&] { return (code = sipp_.wait(0)) != -1; }, 10000);
  EXPECT_EQ(0, code) << sipp_.log();
}

// Calls with sipp peers: the callee's answers become ringing, failures and reports; a caller that
// the observer answers holds, resumes, sends DTMF and hangs up, or cancels.
TEST_P(SippCallFlow, ReachesTheObserverInOrder) {
  const SippFlow& flow = GetParam();
  const bool caller = std::string(flow.scenario).rfind("uac_", 0) == 0;
  std::string scenario = flow.scenario;
  if (flow.refusal[0]) {
    const std::string refusal = flow.refusal;
    scenario = refusing_scenario(refusal.substr(0, 3), refusal.substr(4));
  }
  const int port = start_sipp(scenario, caller);
  ASSERT_GT(port, 0) << sipp_.log();
  if (!caller) {
    ASSERT_EQ(0, engine_->MakeCallToUri(("sip:callee@127.0.0.1:" + std::to_string(port)).c_str(), 0));
  }
  if (flow.answer) {
    ASSERT_TRUE(wait_event("new_call 1 Caller 0")) << sipp_.log();
    EXPECT_TRUE(engine_->IsIncomingCall());
    iterate_until([] { return false; }, 200);  // it rings a moment
    EXPECT_EQ(0, engine_->AnswerCall(0));
  }
  if (!caller && std::string(flow.expected).find("streams_running") != std::string::npos) {
    ASSERT_TRUE(wait_event("streams_running 0")) << observer_.sequence(kCallEvents) << sipp_.log();
    EXPECT_EQ(0, engine_->TerminateCall());
  }
  ASSERT_TRUE(iterate_until([&] { return observer_.saw("ended") || !observer_.sequence({"failed"}).empty(); }, 10000))
      << observer_.sequence(kCallEvents) << sipp_.log();
  EXPECT_EQ(flow.expected, observer_.sequence(kCallEvents)) << sipp_.log();
  EXPECT_EQ(0, observer_.foreign_thread_events);
  int code = -1;
  iterate_until([&] { return (code = sipp_.wait(0)) != -1; }, 10000);
  EXPECT_EQ(0, code) << sipp_.log();
}

INSTANTIATE_TEST_SUITE_P(
    Peers, SippCallFlow,
    ::testing::Values(
        SippFlow{"EarlyMedia", "uas_early_media.xml", "", false,
                 "new_call 0 callee 0, processing, ringing 1, connected, streams_running 0, "
                 "report guest>callee status 0 direction 0, ended"},
        SippFlow{"Busy", "uas_refuse.xml", "486 Busy Here", false,
                 "new_call 0 callee 0, processing, report guest>callee status 1 direction 0, failed 486"},
        SippFlow{"Declined", "uas_refuse.xml", "603 Decline", false,
                 "new_call 0 callee 0, processing, report guest>callee status 3 direction 0, ended"},
        SippFlow{"HeldByTheCaller", "uac_remote_hold.xml", "", true,
                 "new_call 1 Caller 0, connected, streams_running 0, paused_by_remote, resume_by_remote, "
                 "streams_running 0, dtmf 5, dtmf #, report caller>callee status 0 direction 1, ended"},
        SippFlow{"CancelledByTheCaller", "uac_cancel.xml", "", false,
                 "new_call 1 Caller 0, report caller>callee status 2 direction 1, ended"}),
    [](const ::testing::TestParamInfo<SippFlow>& info) { return std::string(info.param.name); });

}  // namespace
