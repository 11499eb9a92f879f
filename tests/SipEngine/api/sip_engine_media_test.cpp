// The facade's media: Init's media steps and their failure, the three DataProviders, and the
// operations that reach the media engine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "SipEngine/api/ExternalDataTransport.h"
#include "SipEngine/api/SipEngine.h"
#include "SipEngine/api/SipEngineImpl.h"
#include "SipEngine/api/VIE_RTCP_Callback.h"
#include "SipEngine/core/call_core.h"
#include "SipEngine/core/network_utils.h"
#include "SipEngine/core/sip_call.h"
#include "SipEngine/media/MediaEngineImpl.h"
#include "deps/voiceengine/include/audio_device_generic.h"
#include "deps/voiceengine/include/audio_device_module.h"
#include "deps/voiceengine/include/voe_audio_processing.h"
#include "deps/voiceengine/include/voe_hardware.h"
#include "tests/SipEngine/api/recording_observer.h"

namespace {

using States = std::vector<int>;
using Bytes = std::vector<uint8_t>;

// The engine is created but not initialised here, because the tests register transports, swap the
// device factory or call setters before their own Init. The observer is a member, so it is still
// alive while TearDown deletes the engine that points at it.
class EngineMediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    route_probe_set_addresses("127.0.0.1", "::1");
    engine_ = CreateSipEngine();
    engine_->RegisterStateObserver(&observer_);
  }
  void TearDown() override {
    DeleteSipEngine(engine_);
    // The factory is set through a free function and outlives the engine, so it is put back here
    // for the next test, even when a test ended early at an ASSERT.
    webrtc::SetAudioDeviceFactory(nullptr);
  }
  // The cast is unchecked and relies on CreateSipEngine returning a SipEngineImpl.
  SipEngineImpl* impl() { return static_cast<SipEngineImpl*>(engine_); }

  SipEngine* engine_ = nullptr;
  RecordingObserver observer_;
};

// Answers null for whatever id is asked, so the voice engine gets no audio device and Init fails
// in its media step.
std::unique_ptr<webrtc::AudioDeviceGeneric> no_device(int32_t) { return nullptr; }

TEST_F(EngineMediaTest, InitFailsWhenTheVoiceEngineCannotStartAndUsesNoMissingEngine) {
  webrtc::SetAudioDeviceFactory(no_device);
  EXPECT_EQ(engine_->Init(), -1);
  EXPECT_EQ(observer_.states, (States{0, 2}));
  EXPECT_FALSE(engine_->IsInitialized());
  EXPECT_EQ(impl()->media_engine(), nullptr);
  EXPECT_EQ(engine_->SetLoudspeakerStatus(1), -1);
  EXPECT_EQ(engine_->SetEchoCancellation(1), -1);
  EXPECT_EQ(engine_->GetSpeechInputLevel(), 0);
  EXPECT_EQ(engine_->Iterate(), -1);
  // A core provider table left from an earlier engine of this process must not reach it either.
  for (int i = 0; i < core_data_provider_count(); ++i) {
    // In a process where no engine has registered tables yet the count is 0 and this body does not
    // run. After another test in the same process it finds that test's audio table, which has to
    // report no codecs instead of reaching for a media engine that is gone.
    DataProvider* table = core_data_provider(i);
    if (table->kind == MediaAudio) {
      EXPECT_EQ(table->codec_count(table), 0);
    }
  }
  webrtc::SetAudioDeviceFactory(nullptr);
  EXPECT_EQ(engine_->Init(), 0);
  // The observer is never cleared, so the list is cumulative: 0, 2 from the failed Init, then 0, 1
  // from the retry on the same engine.
  EXPECT_EQ(observer_.states, (States{0, 2, 0, 1}));
}

// The SIP stack is the process's: a second engine's core cannot start while the first holds it.
// What that Init made (its media engine, the RTCP observer of its observer) goes with the engine,
// as the sanitizer build's leak check sees.
TEST_F(EngineMediaTest, EngineWhoseCoreDidNotStartLeavesNothingBehind) {
  ASSERT_EQ(engine_->Init(), 0);
  // TearDown knows nothing of this engine. Up to its delete there are only EXPECTs, which do not
  // leave the test, so the delete is reached even when a check fails.
  SipEngine* second = CreateSipEngine();
  RecordingObserver second_observer;
  second->RegisterStateObserver(&second_observer);
  // The result tells the failing step apart: -2 when the core does not start, against -1 when the
  // media engine does not.
  EXPECT_EQ(second->Init(), -2);
  EXPECT_FALSE(second->IsInitialized());
  EXPECT_EQ(DeleteSipEngine(second), 1);
  // The first engine still iterates, so deleting the second has not torn down the stack the first
  // one holds.
  EXPECT_EQ(engine_->Iterate(), 0);
}

TEST_F(EngineMediaTest, ProvidersAreRegisteredOncePerProcessAndFollowTheLiveMediaEngine) {
  // The second round initialises the same engine again after Terminate. If Init registered its
  // tables each time, the count would be 6 there instead of 3.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(engine_->Init(), 0);
    ASSERT_EQ(core_data_provider_count(), 3);
    EXPECT_EQ(core_data_provider(0)->kind, MediaAudio);
    EXPECT_EQ(core_data_provider(1)->kind, MediaData);
    EXPECT_EQ(core_data_provider(2)->kind, MediaVideo);
    auto* owner = static_cast<ProviderOwner*>(core_data_provider(0)->owner);
    // The table stays while the media engine may be a new one after Terminate, so the owner must
    // be pointed at the current one by each Init.
    EXPECT_EQ(owner->media_engine, impl()->media_engine());
    EXPECT_EQ(owner->engine, impl());
    std::vector<std::string> names;
    for (int i = 0; i < engine_->GetNumOfAudioCodecs(); ++i) {
      CodecDescription codec{};
      ASSERT_EQ(engine_->GetAudioCodec(i, codec, 0), 0);
      names.push_back(codec.name);
    }
    for (const char* name : {"G729", "PCMU", "PCMA", "G722", "telephone-event"})
      EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    EXPECT_EQ(engine_->Terminate(), 0);
  }
}

struct FixedCodec {
  // Index for core_data_provider: 0 is audio, 1 data, 2 video, in order of registration.
  int table;
  const char* name;
  int payload_type;
  int clock_rate;
};

TEST_F(EngineMediaTest, VideoAndDataTablesNameTheirOneCodecAtAnyIndex) {
  ASSERT_EQ(engine_->Init(), 0);
  for (const FixedCodec& expected : {FixedCodec{2, "H264", 99, 90000}, FixedCodec{1, "RUDP", 115, 8000}}) {
    DataProvider* table = core_data_provider(expected.table);
    EXPECT_EQ(table->codec_count(table), 1);
    // Index 5 lies past the codec count of 1 and still succeeds with the same codec, so a caller
    // has to bound its loop by codec_count and cannot wait for an error.
    for (int index : {0, 5}) {
      const char* name = nullptr;
      // The zeros differ from the expected values, so a field that was not written fails its
      // check; -7 is a value no codec would report, which shows that channels was left alone.
      int payload = 0, rate = 0, channels = -7, bitrate = 0;
      ASSERT_EQ(table->codec_info(table, index, &name, &payload, &rate, &channels, &bitrate), 0);
      EXPECT_STREQ(name, expected.name);
      EXPECT_EQ(payload, expected.payload_type);
      EXPECT_EQ(rate, expected.clock_rate);
      EXPECT_EQ(bitrate, 128000);
      EXPECT_EQ(channels, -7);  // untouched
    }
  }
}

// What the ICE link would carry: each packet with its stream tag.
struct HookRecord {
  std::mutex mutex;
  std::vector<std::pair<int, Bytes>> packets;
};
// Global because the send hook is a plain function without a slot for test state. The mutex is
// needed because audio packets arrive while the test thread is polling.
HookRecord hook_record;

int record_hook(IceLink*, int tag, const unsigned char* packet, int length) {
  std::lock_guard lock(hook_record.mutex);
  hook_record.packets.emplace_back(tag, Bytes(packet, packet + length));
  return 0;
}

// An audio channel whose outgoing packets land in hook_record. It needs an initialised engine,
// since the constructor takes the audio table, and as a local of the test it is gone before
// TearDown deletes that engine.
class AudioChannelOverIce {
 public:
  explicit AudioChannelOverIce(bool remote_fec) {
    channel.kind = MediaAudio;
    channel.ops = core_data_provider(0);
    channel.ice_link = &link;
    channel.send_hook = record_hook;
    channel.remote_fec = remote_fec ? 1 : 0;
    // Packets of an earlier channel must go, or FirstRtp would return one of them at once.
    std::lock_guard lock(hook_record.mutex);
    hook_record.packets.clear();
  }
  ~AudioChannelOverIce() {
    // The id is negative when create was not called or gave no channel; then there is nothing to
    // stop or destroy.
    if (channel.channel_id >= 0) {
      channel.ops->stop(&channel);
      channel.ops->destroy(&channel);
    }
  }
  int Start() {
    // The result of create is not looked at here; a test that cares checks channel_id afterwards.
    channel.ops->create(&channel);
    channel.ops->connect_info(&channel, 0, "127.0.0.1", 0, 0, false, 0, nullptr, nullptr);
    return channel.ops->start(&channel);
  }
  // Waits up to a second of real time for RTP from the real-time virtual device.
  Bytes FirstRtp() {
    for (int waited = 0; waited < 1000; waited += 10) {
      {
        // The lock ends with this inner block, before the sleep; held across it, it would keep
        // record_hook from adding the packet being waited for.
        std::lock_guard lock(hook_record.mutex);
        for (const auto& [tag, packet] : hook_record.packets)
          if (tag == 1) return packet;
      }
      usleep(10 * 1000);
    }
    // An empty result means the time ran out, so callers check the size before they index into it.
    return {};
  }
  IceLink link;
  ProviderChannel channel;
};

TEST_F(EngineMediaTest, FecStartsOnlyWhenThePeerAnnouncedIt) {
  ASSERT_EQ(engine_->Init(), 0);
  EXPECT_EQ(engine_->SetAudioFEC(1), -1);  // no call, but the switch is set
  EXPECT_EQ(engine_->GetAudioFEC(), 1);
  // Each pass builds its own channel and destroys it at the end of the pass, so the two settings
  // never run side by side.
  for (bool remote_fec : {false, true}) {
    AudioChannelOverIce audio(remote_fec);
    ASSERT_EQ(audio.Start(), 0);
    ASSERT_GE(audio.channel.channel_id, 0);
    const Bytes rtp = audio.FirstRtp();
    // The fixed RTP header is 12 bytes; anything longer carries more than the bare header.
    ASSERT_GT(rtp.size(), 12u);
    // The top bit of the second byte is the marker and the low seven are the payload type, so 0x80
    // and 0x00 both read as 0. With FEC running the packet goes out as type 127.
    EXPECT_EQ(rtp[1] & 0x7f, remote_fec ? 127 : 0) << remote_fec;
  }
}

TEST_F(EngineMediaTest, ReceivedAudioPacketsGoByTheirStreamTag) {
  ASSERT_EQ(engine_->Init(), 0);
  AudioChannelOverIce audio(false);
  ASSERT_EQ(audio.Start(), 0);
  // The channel's own outgoing packet serves as well-formed RTP for the receiving side.
  const Bytes rtp = audio.FirstRtp();
  ASSERT_FALSE(rtp.empty());
  // A minimal RTCP receiver report: version 2 with no report blocks, type 201, then length 1,
  // which counts 32-bit words minus one and so means 8 bytes, and last the sender's four-byte
  // SSRC.
  const Bytes receiver_report = {0x80, 201, 0x00, 0x01, 0x12, 0x34, 0x56, 0x78};
  DataProvider* table = audio.channel.ops;
  EXPECT_EQ(table->received_packet(&audio.channel, 1, rtp.data(), static_cast<int>(rtp.size())), 0);
  EXPECT_EQ(table->received_packet(&audio.channel, 2, receiver_report.data(), 8), 0);
  EXPECT_EQ(table->received_packet(&audio.channel, 2, rtp.data(), static_cast<int>(rtp.size())), -1);  // not RTCP
  // A copy, so that the original keeps its id and its destructor can still release the real
  // channel.
  ProviderChannel unmade = audio.channel;
  unmade.channel_id = -1;
  EXPECT_EQ(table->received_packet(&unmade, 1, rtp.data(), static_cast<int>(rtp.size())), -1);
}

class DataRecorder : public ExternalDataTransport {
 public:
  void OnConnected(int channel) override { events.push_back("connected " + std::to_string(channel)); }
  void OnDisconnected(int channel) override { events.push_back("disconnected " + std::to_string(channel)); }
  void OnDataReceived(int channel, const unsigned char*, int length) override {
    events.push_back("data " + std::to_string(channel) + " " + std::to_string(length));
  }
  std::vector<std::string> events;
};

TEST_F(EngineMediaTest, DataChannelReachesTheTransportRegisteredAtInitOnly) {
  DataRecorder at_init;
  engine_->RegisterExternalDataTransport(&at_init);
  ASSERT_EQ(engine_->Init(), 0);
  DataRecorder later;
  // Registered after Init, so the running data channel must keep using the first transport.
  engine_->RegisterExternalDataTransport(&later);
  ProviderChannel data;
  data.kind = MediaData;
  data.ops = core_data_provider(1);
  const unsigned char packet[3] = {1, 2, 3};
  EXPECT_EQ(data.ops->received_packet(&data, 5, packet, 3), -1);  // not created
  data.ops->create(&data);
  EXPECT_EQ(data.channel_id, 1);
  data.ops->start(&data);
  EXPECT_EQ(data.ops->received_packet(&data, 5, packet, 3), 0);
  data.ops->stop(&data);
  data.ops->destroy(&data);
  EXPECT_EQ(data.channel_id, -1);
  // The events carry the channel id and the length; the stream tag 5 does not appear in them.
  EXPECT_EQ(at_init.events, (std::vector<std::string>{"connected 1", "data 1 3", "disconnected 1"}));
  EXPECT_TRUE(later.events.empty());
  EXPECT_EQ(engine_->SendData(0, packet, 3), -1);  // no call

  EXPECT_EQ(engine_->Terminate(), 0);
  engine_->DeRegisterExternalDataTransport();
  ASSERT_EQ(engine_->Init(), 0);
  // The same struct can be created again because destroy reset its id to -1, and its ops pointer
  // from before Terminate still holds because the tables are registered once per process.
  data.ops->create(&data);
  EXPECT_EQ(data.ops->received_packet(&data, 5, packet, 3), 0);  // dropped: no transport at this Init
  EXPECT_EQ(at_init.events.size(), 3u);
}

// No Init here: data_provider_send is driven by the channel's own fields, which are filled in by
// hand one at a time. Null gives -2, and a missing link or hook gives -3.
TEST_F(EngineMediaTest, SendingOnTheDataChannelNeedsItsIcePath) {
  const unsigned char packet[2] = {7, 8};
  EXPECT_EQ(data_provider_send(nullptr, packet, 2), -2);
  ProviderChannel data;
  data.kind = MediaData;
  data.channel_id = 1;
  EXPECT_EQ(data_provider_send(&data, packet, 2), -3);  // a plain call
  IceLink link;
  data.ice_link = &link;
  EXPECT_EQ(data_provider_send(&data, packet, 2), -3);  // no send hook
  data.send_hook = record_hook;
  {
    // The block releases the lock before the send. record_hook takes the same non-recursive mutex
    // on this thread, so holding it through data_provider_send would deadlock.
    std::lock_guard lock(hook_record.mutex);
    hook_record.packets.clear();
  }
  EXPECT_EQ(data_provider_send(&data, packet, 2), 0);
  std::lock_guard lock(hook_record.mutex);
  ASSERT_EQ(hook_record.packets.size(), 1u);
  // Tag 5 marks data, the same tag the receiving test passes in; audio uses 1 for RTP and 2 for
  // RTCP.
  EXPECT_EQ(hook_record.packets[0].first, 5);
  EXPECT_EQ(hook_record.packets[0].second, (Bytes{7, 8}));
}

class SwapRecorder : public RecordingObserver {
 public:
  void OnRemoteCameraSwapStarted(int camera) override { swaps.push_back("started " + std::to_string(camera)); }
  void OnRemoteCameraSwapFinished(int camera) override { swaps.push_back("finished " + std::to_string(camera)); }
  std::vector<std::string> swaps;
};

TEST(VieRtcpCallback, CameraSwapKindsBecomeObserverEventsWithASignedCamera) {
  SwapRecorder observer;
  VIE_RTCP_Callback callback(&observer);
  // Byte 0 is the kind, 1 for started and 2 for finished, and byte 1 the camera. Kind 3 must give
  // no event. Plain char is unsigned on some platforms, where the byte 0xFF would read as 255, so
  // the callback has to make it signed to report -1.
  const char started[4] = {1, 2, 0, 0}, finished[4] = {2, static_cast<char>(-1), 0, 0}, other[4] = {3, 1, 0, 0};
  for (const char* data : {started, finished, other}) callback.OnApplicationDataReceived(0, 3, 0, data, 4);
  callback.OnApplicationDataReceived(0, 3, 0, started, 1);  // too short to carry a camera
  EXPECT_EQ(observer.swaps, (std::vector<std::string>{"started 2", "finished -1"}));
  VIE_RTCP_Callback without_observer(nullptr);
  // There is no result to compare; the check is that a null observer does not crash the call.
  without_observer.OnApplicationDataReceived(0, 3, 0, started, 4);
}

TEST_F(EngineMediaTest, ForwardersAnswerWithoutACallAsTheirTablesSay) {
  // The same call returns 0 further down once Init has run, so this -1 comes from the missing Init
  // and not from the missing call.
  EXPECT_EQ(engine_->SetLoudspeakerStatus(1), -1);  // not initialised
  ASSERT_EQ(engine_->Init(), 0);
  EXPECT_EQ(engine_->MuteMic(1), -1);
  EXPECT_EQ(engine_->MuteSpeaker(1), -1);
  EXPECT_EQ(engine_->GetSpeechOutputLevel(0, 0, 0), 0);
  EXPECT_EQ(engine_->SetLoudspeakerStatus(1), 0);
  EXPECT_EQ(engine_->SetEchoCancellation(1), 0);
  EXPECT_EQ(engine_->SetAutoGainControl(0), 0);
  // Level 6 is above the highest level and is still accepted. The list's element type is deduced
  // from the first entry, which is why that one alone is spelled as a pair.
  for (const auto& [enabled, level] : {std::pair{1, 6}, {1, 0}, {0, 2}}) EXPECT_EQ(engine_->SetNoiseSuppression(enabled, level), 0);
  EXPECT_EQ(engine_->SetMicVolume(255), 0);
  EXPECT_EQ(engine_->SetSpeakerVolume(255), -1);  // not supported by the voice engine
  EXPECT_EQ(engine_->GetSpeakerVolume(), 0);
  EXPECT_EQ(engine_->GetNumOfPlayoutDevices(), 0);
  EXPECT_EQ(engine_->SendRtcpApp(0, 1, 1), -1);
  EXPECT_EQ(engine_->SetMTU(1200), 0);
  EXPECT_EQ(engine_->GetNumOfCaptureDevices(), 0);
  // Without a call the answers are not uniform: updating the video channel succeeds while starting
  // it fails, and SetVideoOption succeeds while SetVideoChannelOption fails.
  EXPECT_EQ(engine_->UpdateVideoChannel(0, 0, 0), 0);
  EXPECT_EQ(engine_->StartVideoChannel(0, 0, 0), -1);
  EXPECT_EQ(engine_->SetVideoOption(1), 0);
  EXPECT_EQ(engine_->SetVideoChannelOption(1), -1);
  EXPECT_EQ(engine_->StartLocalVideo(0, 0, 8, 0), -1);
  EXPECT_EQ(engine_->GetVideoStatistics(3, 0, 0), -1);
}

// A switch of the voice engine's audio processing as it holds it.
struct Held {
  bool enabled;
  int mode;
};

// Mode is deduced from the getter, so one helper serves the different enum types of echo, gain and
// noise. The getter's own result is not looked at; if it wrote nothing, the switch would read as
// off with mode 0.
template <typename Mode>
Held held_by(webrtc::VoEAudioProcessing* processing, int (webrtc::VoEAudioProcessing::*get)(bool&, Mode&)) {
  Held held{};
  Mode mode{};
  (processing->*get)(held.enabled, mode);
  held.mode = mode;
  return held;
}

// The switches of echo control, gain control, noise suppression and the loudspeaker as the voice
// engine holds them after each call, with the numbers each switch stands for.
TEST_F(EngineMediaTest, AudioProcessingSwitchesReachTheVoiceEngineWithTheirModes) {
  ASSERT_EQ(engine_->Init(), 0);
  // The voice engine is reached through the media engine, which is null until Init has succeeded,
  // hence the ASSERT above.
  webrtc::VoiceEngine* voice = static_cast<MediaEngineImpl*>(impl()->media_engine())->voice_engine();
  webrtc::VoEAudioProcessing* processing = webrtc::VoEAudioProcessing::GetInterface(voice);
  webrtc::VoEHardware* hardware = webrtc::VoEHardware::GetInterface(voice);
  ASSERT_NE(processing, nullptr);
  ASSERT_NE(hardware, nullptr);
  // These are lambdas and not stored values, so each use reads the voice engine afresh after the
  // setter before it.
  const auto echo = [&] { return held_by(processing, &webrtc::VoEAudioProcessing::GetEcStatus); };
  const auto gain = [&] { return held_by(processing, &webrtc::VoEAudioProcessing::GetAgcStatus); };
  const auto noise = [&] { return held_by(processing, &webrtc::VoEAudioProcessing::GetNsStatus); };
  const auto expect = [](const Held& held, bool enabled, int mode, const char* what) {
    EXPECT_EQ(held.enabled, enabled) << what;
    // The mode is compared only while the switch is on; the 0 passed in the off cases is a filler.
    if (enabled) {
      EXPECT_EQ(held.mode, mode) << what;
    }
  };

  EXPECT_EQ(engine_->SetEchoCancellation(1), 0);
  expect(echo(), true, 4, "echo on: mobile echo control");
  EXPECT_EQ(engine_->SetEchoCancellation(0), 0);
  expect(echo(), false, 0, "echo off");
  EXPECT_EQ(engine_->SetAutoGainControl(1), 0);
  expect(gain(), true, 4, "gain on: fixed digital");
  EXPECT_EQ(engine_->SetAutoGainControl(0), 0);
  expect(gain(), false, 0, "gain off");

  // Levels 0-5 are modes 1-6; mode 1, the default, is the voice engine's moderate suppression (4).
  struct NoiseCase {
    int enabled, level;
    bool held_enabled;
    int held_mode;
  };
  // Level 2 is mode 3 and reads back as 3, while level 0 is mode 1 and reads back as 4. Levels 6
  // and -1 lie outside the range, and both read 6 here, following level 5. The last case turns
  // suppression on again after an off, so the switch and the mode must both be set anew.
  for (const NoiseCase& c : {NoiseCase{1, 0, true, 4}, NoiseCase{1, 5, true, 6}, NoiseCase{1, 6, true, 6},
                             NoiseCase{1, -1, true, 6}, NoiseCase{0, 2, false, 0}, NoiseCase{1, 2, true, 3}}) {
    SCOPED_TRACE("noise " + std::to_string(c.enabled) + ", " + std::to_string(c.level));
    EXPECT_EQ(engine_->SetNoiseSuppression(c.enabled, c.level), 0);
    expect(noise(), c.held_enabled, c.held_mode, "noise");
  }

  for (int on : {1, 0}) {
    SCOPED_TRACE(on ? "loudspeaker" : "earpiece");
    EXPECT_EQ(engine_->SetLoudspeakerStatus(on), 0);
    // The start values cannot pass by themselves: 0 is neither 4 nor 2, comfort noise starts off,
    // and the loudspeaker flag below starts as the opposite of what is expected.
    webrtc::AecmModes aecm{};
    bool comfort_noise = false;
    processing->GetAecmMode(aecm, comfort_noise);
    EXPECT_EQ(aecm, on ? 4 : 2);  // loud speakerphone, loud earpiece
    EXPECT_TRUE(comfort_noise);
    bool loudspeaker = !on;
    EXPECT_EQ(hardware->GetLoudspeakerStatus(loudspeaker), 0);
    EXPECT_EQ(loudspeaker, on != 0);
  }
  // GetInterface takes a counted reference, so each pointer is released once, before TearDown
  // deletes the engine behind it.
  processing->Release();
  hardware->Release();
}

}  // namespace
