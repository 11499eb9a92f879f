// The media engine over the voice engine: send codec choice, the tone across each codec,
// scrambling on the wire, hold, FEC under loss, telephone events reaching the far voice engine.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "SipEngine/media/MediaEngineImpl.h"
#include "SipEngine/scrambling/scrambling_settings.h"
#include "deps/voiceengine/include/voe_base.h"
#include "deps/voiceengine/include/voe_codec.h"
#include "deps/voiceengine/include/voe_dtmf.h"
#include "deps/voiceengine/include/voe_network.h"
#include "testing/support/peer_process.h"
#include "tests/SipEngine/media/media_pair.h"
#include "tests/deps/voiceengine/audio_analysis.h"

namespace {

using media_test::Bytes;
using media_test::kRtpHeader;
using media_test::MediaPair;

// Both the rate the tone files are written at and the one used to turn seconds into sample
// positions, so second 2.5 of a recording is sample 40000.
constexpr int kRate = 16000;
constexpr double kToneA = 600;
constexpr double kToneB = 900;

class MediaEngineTest : public testing::Test {
 protected:
  // The scrambling switches belong to the process, not to an engine, so they are cleared before
  // and after each test; one left on would scramble the channels of the next test. The 20 s tones
  // outlast the longest run here, 600 steps of 10 ms or 6 s.
  void SetUp() override {
    media_test::WriteToneWav(dir_.file("tone_a.wav"), kToneA, 20);
    media_test::WriteToneWav(dir_.file("tone_b.wav"), kToneB, 20);
    set_account_encryption(0);
    set_rtp_key_encryption(0);
  }
  void TearDown() override {
    set_account_encryption(0);
    set_rtp_key_encryption(0);
  }
  // The name is that of the side, not of the tone it hears: side "a" speaks tone_a.wav, while its
  // render_a.wav ends up holding the tone of side b.
  webrtc::VirtualAudioDeviceConfig Side(const std::string& name) {
    webrtc::VirtualAudioDeviceConfig config;
    config.capture_wav = dir_.file("tone_" + name + ".wav");
    config.render_wav = dir_.file("render_" + name + ".wav");
    return config;
  }
  // Skips the first half second, 8000 samples, so that the silence before the first packets arrive
  // does not weigh on the figures. Tests call it once the engines are terminated.
  std::vector<int16_t> Heard(const std::string& name, double from_s = 0.5) {
    const auto samples = voice_test::ReadWav(dir_.file("render_" + name + ".wav"));
    return voice_test::Slice(samples, static_cast<size_t>(from_s * kRate), samples.size());
  }
  testing_support::TempDir dir_{"media-engine"};
};

struct CodecCase {
  const char* name;
  int payload_type;
  size_t payload_bytes;  // of one 20 ms packet
  int sample_rate;
};

// Payload sizes follow from 20 ms at each codec's bit rate: G729 at 8 kbit/s gives 20 bytes, the
// other three at 64 kbit/s give 160. G722 has the same size as PCMU but samples at 16000 Hz.
const CodecCase kCodecs[] = {
    {"G729", 18, 20, 8000},
    {"PCMU", 0, 160, 8000},
    {"PCMA", 8, 160, 8000},
    {"G722", 9, 160, 16000},
};

TEST_F(MediaEngineTest, EachCodecCarriesTheToneBothWaysAndSetsTheSampleRate) {
  for (const CodecCase& codec : kCodecs) {
    {
      // The inner block ends the pair, and with it both engines, before the recordings are read
      // below.
      MediaPair pair(Side("a"), Side("b"));
      ASSERT_TRUE(pair.initialised());
      ASSERT_EQ(pair.Connect(codec.payload_type), 0) << codec.name;
      EXPECT_EQ(media_audio_sample_rate(), codec.sample_rate) << codec.name;
      // 300 steps are 3 s of virtual time, about 150 packets of 20 ms, so the bound of 100 leaves
      // room for a slow start.
      pair.Step(300);
      const auto sent = pair.to_b.SentRtp();
      ASSERT_GT(sent.size(), 100u) << codec.name;
      EXPECT_EQ(media_test::PayloadType(sent.back()), codec.payload_type) << codec.name;
      EXPECT_EQ(sent.back().size() - kRtpHeader, codec.payload_bytes) << codec.name;
    }
    EXPECT_GT(voice_test::ToneShare(Heard("b"), kRate, kToneA), 0.6) << codec.name;
    EXPECT_GT(voice_test::ToneShare(Heard("a"), kRate, kToneB), 0.6) << codec.name;
    // The receive side's noise suppression takes much of a steady tone's level, not all.
    EXPECT_GT(voice_test::RmsDbfs(Heard("b")), -45) << codec.name;
  }
}

TEST_F(MediaEngineTest, UnknownPayloadTypeKeepsCodecZeroAndStillSucceeds) {
  MediaPair pair(Side("a"), Side("b"));
  ASSERT_TRUE(pair.initialised());
  // Type 9 is G722, which sets the process-wide rate to 16000. The unknown type 77 below must
  // leave that value alone.
  ASSERT_EQ(pair.Connect(9), 0);
  const int channel = pair.a.CreateAudioChannel();
  EXPECT_EQ(pair.a.SetAudioConnectInfo(channel, 0, "127.0.0.1", 0, 77, true), 0);
  EXPECT_EQ(media_audio_sample_rate(), 16000);  // left as the last choice wrote it
  EXPECT_EQ(pair.a.DeleteAudioChannel(channel), 0);
}

TEST_F(MediaEngineTest, ChannelOperationsRefuseNegativeChannelsAndPlaceholdersAnswerFixed) {
  MediaPair pair(Side("a"), Side("b"));
  ASSERT_TRUE(pair.initialised());
  EXPECT_EQ(pair.a.StartAudioChannel(-1), -1);
  EXPECT_EQ(pair.a.StopAudioChannel(-1), -1);
  EXPECT_EQ(pair.a.DeleteAudioChannel(-1), -1);
  // The address, ports and payload type are ordinary ones, so the refusal comes from the channel
  // number.
  EXPECT_EQ(pair.a.SetAudioConnectInfo(-1, 4000, "127.0.0.1", 4002, 0, false), -1);
  EXPECT_EQ(pair.a.RegisterRTCPObserver(nullptr), 0);
  EXPECT_EQ(pair.a.SendRtcpApp(0, 3, 0x41424344, "abcd", 4), -1);
  EXPECT_EQ(pair.a.CreateVideoChannel(), -1);
  EXPECT_EQ(pair.a.GetNumOfCaptureDevices(), 0);
  // Not supported by this voice engine: no effect, and the ones reading into a local give 0.
  const int channel = pair.a.CreateAudioChannel();
  EXPECT_EQ(pair.a.SetOutputMute(channel, true), -1);
  EXPECT_EQ(pair.a.SetSpeakerVolume(200), -1);
  EXPECT_EQ(pair.a.GetSpeakerVolume(), 0);
  EXPECT_EQ(pair.a.GetNumOfPlayoutDevices(), 0);
  EXPECT_EQ(pair.a.SetLoudspeakerStatus(true), 0);
  EXPECT_EQ(pair.a.SetLoudspeakerStatus(false), 0);
}

struct ScrambleCase {
  const char* name;
  bool account;
  bool key;
  uint8_t first_byte;  // of every packet on the wire
  int size_change;
};

TEST_F(MediaEngineTest, ScrambledChannelsCarryTheToneInAccountAndKeyMode) {
  // Key and mask byte are process-wide too, so setting them once serves both engines. The length,
  // 18, counts the characters without the terminating zero.
  ASSERT_EQ(set_encryption_key("a key of both ends", 18), 0);
  set_rtp_xor_byte('7');
  // Account mode adds two bytes to a packet and key mode none: the PCMU payload of 160 bytes
  // travels as 162 or 160 after the header. The first byte given for key mode is not compared.
  const ScrambleCase cases[] = {{"account", true, false, 0x00, 2}, {"key", false, true, 0, 0}};
  for (const ScrambleCase& mode : cases) {
    set_account_encryption(mode.account ? 1 : 0);
    set_rtp_key_encryption(mode.key ? 1 : 0);
    std::vector<Bytes> sent;
    {
      MediaPair pair(Side("a"), Side("b"));
      ASSERT_TRUE(pair.initialised());
      // The switch has to be on before Connect, since a channel keeps the state it was connected
      // with.
      pair.a.SetEncryptionStatus(true);
      pair.b.SetEncryptionStatus(true);
      ASSERT_EQ(pair.Connect(0), 0);
      pair.Step(300);
      sent = pair.to_b.SentRtp();
    }
    ASSERT_GT(sent.size(), 100u);
    EXPECT_EQ(sent.back().size(), kRtpHeader + 160 + mode.size_change) << mode.name;
    if (mode.account) {
      EXPECT_EQ(sent.back()[0], mode.first_byte) << mode.name;
    }
    // 0x80 opens a plain RTP packet here: version 2 with no padding, extension or contributing
    // sources. In key mode, where the size does not change, this is the check that shows
    // scrambling took place.
    EXPECT_NE(sent.back()[0], 0x80) << mode.name;
    EXPECT_GT(voice_test::ToneShare(Heard("b"), kRate, kToneA), 0.6) << mode.name;
    EXPECT_GT(voice_test::ToneShare(Heard("a"), kRate, kToneB), 0.6) << mode.name;
  }
}

// Account mode is on for the process but the engine's own switch is off at Connect, and the
// channel keeps that. One second gives about 50 packets, and each must still start with the plain
// 0x80.
TEST_F(MediaEngineTest, ChannelConnectedWhileTheSwitchWasOffStaysPlain) {
  set_account_encryption(1);
  set_rtp_xor_byte('7');
  MediaPair pair(Side("a"), Side("b"));
  ASSERT_TRUE(pair.initialised());
  ASSERT_EQ(pair.Connect(0), 0);
  pair.a.SetEncryptionStatus(true);  // too late for this channel
  pair.Step(100);
  const auto sent = pair.to_b.SentRtp();
  ASSERT_GT(sent.size(), 20u);
  for (const Bytes& packet : sent) ASSERT_EQ(packet[0], 0x80);
}

// Three spans of 2 s each: talking until second 2, held until 4, talking again until 6. The slices
// at the end are placed by this timeline.
TEST_F(MediaEngineTest, HoldStopsSendingAndPlayingAndUnholdRestoresBoth) {
  MediaPair pair(Side("a"), Side("b"));
  ASSERT_TRUE(pair.initialised());
  ASSERT_EQ(pair.Connect(0), 0);
  pair.Step(200);
  ASSERT_EQ(pair.a.SetOnHoldStatus(pair.channel_a, true, webrtc::kHoldSendAndPlay), 0);
  const size_t before_hold = pair.to_b.SentRtp().size();
  pair.Step(200);
  EXPECT_EQ(pair.to_b.SentRtp().size(), before_hold);
  bool on = false;
  // Starts as a different mode, so the comparison below proves that the call wrote it.
  webrtc::OnHoldModes mode = webrtc::kHoldPlayOnly;
  ASSERT_EQ(pair.a.GetOnHoldStatus(pair.channel_a, on, mode), 0);
  EXPECT_TRUE(on);
  EXPECT_EQ(mode, webrtc::kHoldSendAndPlay);
  ASSERT_EQ(pair.a.SetOnHoldStatus(pair.channel_a, false, webrtc::kHoldSendAndPlay), 0);
  pair.Step(200);
  // 2 s bring about 100 new packets; 80 allows for a delay in restarting.
  EXPECT_GT(pair.to_b.SentRtp().size(), before_hold + 80);
  // Ends both engines so the recordings can be read while the pair still exists; its destructor
  // calls Terminate again.
  pair.a.Terminate();
  pair.b.Terminate();
  const auto heard_a = voice_test::ReadWav(dir_.file("render_a.wav"));
  // The full 6 s must be there: playout goes on writing silence during hold, which keeps sample
  // positions equal to virtual time. Second 2.5 to 3.5 then lies inside the hold, with half a
  // second for buffered sound to drain.
  ASSERT_GE(heard_a.size(), static_cast<size_t>(6 * kRate));
  EXPECT_LT(voice_test::RmsDbfs(voice_test::Slice(heard_a, 2.5 * kRate, kRate)), -80);  // held: nothing played
  EXPECT_GT(voice_test::ToneShare(voice_test::Slice(heard_a, 4.5 * kRate, kRate), kRate, kToneB), 0.6);
}

TEST_F(MediaEngineTest, FecTurnsRedOnAndTheToneSurvivesTenPercentLoss) {
  {
    MediaPair pair(Side("a"), Side("b"));
    ASSERT_TRUE(pair.initialised());
    pair.to_b.loss = 0.1;
    ASSERT_EQ(pair.Connect(18), 0);
    ASSERT_EQ(pair.a.SetFECStatus(pair.channel_a, true), 0);
    pair.Step(500);
    const auto sent = pair.to_b.SentRtp();
    EXPECT_EQ(media_test::PayloadType(sent.back()), 127);  // red
  }
  const auto heard = Heard("b");
  EXPECT_GT(voice_test::ToneShare(heard, kRate, kToneA), 0.6);
  // 160 samples are 10 ms at 16 kHz. A lost 20 ms packet left as a gap would show as 320.
  EXPECT_LE(voice_test::LongestSilence(heard), 160u);
}

// Reports each packet as sent in full and drops it, since nothing listens to the far engine.
class Discard : public webrtc::Transport {
 public:
  int SendPacket(int, const void*, int len) override { return len; }
  int SendRTCPPacket(int, const void*, int len) override { return len; }
};

// Records a key only when its end is reported, so -1 means that no event was completed.
class EventRecorder : public webrtc::VoETelephoneEventObserver {
 public:
  void OnReceivedTelephoneEventInband(int, int, bool) override {}
  void OnReceivedTelephoneEventOutOfBand(int, int event, bool end) override {
    if (end) ended_event = event;
  }
  std::atomic<int> ended_event{-1};
};

// The far end is a bare voice engine, so its own event detection reports what arrived.
TEST_F(MediaEngineTest, TelephoneEventsReachTheFarVoiceEngine) {
  MediaPair pair(Side("a"), Side("b"));
  ASSERT_TRUE(pair.initialised());
  webrtc::VoiceEngine* far = webrtc::VoiceEngine::Create();
  auto* base = webrtc::VoEBase::GetInterface(far);
  auto* dtmf = webrtc::VoEDtmf::GetInterface(far);
  // Must come after the pair is initialised: the pair's engines have then taken both configured
  // devices, so this one gets a default device, which MediaPair::Step does not move.
  ASSERT_EQ(base->Init(), 0);
  const int far_channel = base->CreateChannel();
  EventRecorder events;
  ASSERT_EQ(dtmf->RegisterTelephoneEventDetection(far_channel, webrtc::kOutOfBand, events), 0);
  base->StartReceive(far_channel);
  base->StartPlayout(far_channel);

  ASSERT_EQ(pair.Connect(0), 0);
  auto* network = webrtc::VoENetwork::GetInterface(far);
  Discard discard;
  ASSERT_EQ(network->RegisterExternalTransport(far_channel, discard), 0);
  pair.Step(50);
  ASSERT_EQ(pair.a.SendDtmf(pair.channel_a, 11, true, true), 0);
  pair.Step(50);
  // The far engine is not on the wire, so it is fed afterwards from the record of what side a
  // sent, in sending order.
  for (const Bytes& packet : pair.to_b.SentRtp())
    network->ReceivedRTPPacket(far_channel, packet.data(), static_cast<unsigned int>(packet.size()));
  EXPECT_EQ(events.ended_event.load(), 11);
  pair.a.Terminate();
  // '#' is 941 Hz and 1477 Hz, played into our own playout as well.
  const auto local = voice_test::Slice(voice_test::ReadWav(dir_.file("render_a.wav")), kRate / 2, kRate / 8);
  EXPECT_GT(voice_test::ToneShare(local, kRate, 1477), 0.1);

  // Each interface obtained is released before the engine is deleted, and the engine goes before
  // the observer and transport it refers to leave scope.
  network->Release();
  dtmf->Release();
  base->Terminate();
  base->Release();
  webrtc::VoiceEngine::Delete(far);
}

}  // namespace

namespace {

// The call's number carries the key both ways; a call that negotiated none gets no event packet,
// only the local tone.
TEST_F(MediaEngineTest, TelephoneEventsTakeTheCallsNumberOrNone) {
  // -1 stands for a call without telephone events. Connect must still succeed with it, while
  // SendDtmf then returns -1.
  for (const int number : {101, -1}) {
    MediaPair pair(Side("a"), Side("b"));
    ASSERT_TRUE(pair.initialised());
    ASSERT_EQ(pair.Connect(0, number), 0) << number;
    pair.Step(50);
    EXPECT_EQ(pair.a.SendDtmf(pair.channel_a, 11, true, true), number < 0 ? -1 : 0) << number;
    pair.Step(50);
    std::vector<int> event_types;
    // An event payload is 4 bytes and a PCMU one 160, so size alone picks out the event packets.
    for (const Bytes& packet : pair.to_b.SentRtp())
      if (packet.size() == kRtpHeader + 4) event_types.push_back(media_test::PayloadType(packet));
    // One key press is exactly ten packets of type 101, or an empty list when no number was
    // negotiated.
    EXPECT_EQ(event_types, std::vector<int>(number < 0 ? 0 : 10, number)) << number;
    EXPECT_EQ(pair.b.TakeReceivedTelephoneEvent(pair.channel_b), number < 0 ? -1 : 11) << number;
    EXPECT_EQ(pair.b.TakeReceivedTelephoneEvent(pair.channel_b), -1) << "one report per key";
    // RTP payload types have seven bits, so 127 is the highest and 128 is refused.
    EXPECT_EQ(pair.a.SetTelephoneEventPayloadType(pair.channel_a, 128, 101), -1);
  }
}

}  // namespace
