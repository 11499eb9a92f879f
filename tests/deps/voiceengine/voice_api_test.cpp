// The engine's interfaces: references, unsupported calls, codec list and send codec, hold,
// mute and levels, audio processing settings, recordings and their WAV conversion.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>

#include "deps/voiceengine/include/g729_codec_slot.h"
#include "deps/voiceengine/include/voe_external_media.h"
#include "deps/voiceengine/include/voe_neteq_stats.h"
#include "deps/voiceengine/include/voe_video_sync.h"
#include "platform/foundation/clock.h"
#include "testing/support/peer_process.h"
#include "tests/deps/voiceengine/audio_analysis.h"
#include "tests/deps/voiceengine/g729_test_glue.h"
#include "tests/deps/voiceengine/voice_endpoint.h"

namespace voice_test {
namespace {

using namespace webrtc;
// All sample counts below assume 16000 samples a second, so one 10 ms step is 160 samples and
// kRate / 2 is half a second.
constexpr int kRate = 16000;

// Each GetInterface call adds a reference to the interface it returns, and each Release gives one
// back and returns how many are left. Here base is taken twice and the other three interfaces
// once.
TEST(VoiceApiTest, InterfacesAreReferenceCountedAndDeleteWaitsForThem) {
  VoiceEngine* engine = VoiceEngine::Create();
  VoEBase* base = VoEBase::GetInterface(engine);
  EXPECT_EQ(base, VoEBase::GetInterface(engine));
  VoEVideoSync* sync = VoEVideoSync::GetInterface(engine);
  VoENetEqStats* neteq = VoENetEqStats::GetInterface(engine);
  VoEExternalMedia* media = VoEExternalMedia::GetInterface(engine);
  // A null engine gives a null interface, so there is nothing to release for this call.
  EXPECT_EQ(nullptr, VoECodec::GetInterface(nullptr));
  EXPECT_EQ(1, base->Release());
  // Delete takes the engine by reference. It refuses while any reference is out and leaves the
  // pointer usable, then sets it to null once it succeeds at the end of the test.
  EXPECT_FALSE(VoiceEngine::Delete(engine)) << "interfaces still held";
  EXPECT_EQ(0, base->Release());
  // The two references to base are already gone, so one more Release reports -1 and does not
  // disturb the other interfaces.
  EXPECT_EQ(-1, base->Release());
  EXPECT_EQ(0, sync->Release());
  EXPECT_EQ(0, neteq->Release());
  EXPECT_EQ(0, media->Release());
  EXPECT_TRUE(VoiceEngine::Delete(engine));
  EXPECT_EQ(nullptr, engine);
}

// Shared setup for tests that run a VirtualCall. Each test gets its own temporary directory
// holding a five second 1 kHz tone, and talker_ is the device configuration for the side that
// speaks it. A side built from {} has a silent microphone.
class VoiceApiCallTest : public testing::Test {
 protected:
  // The G729 functions are registered globally rather than per engine, and one test below swaps
  // them out, so they are put in place again before each test. The longest call here runs 250
  // steps, 2.5 s, which is well inside the 5 s tone.
  void SetUp() override {
    RegisterTestG729();
    ASSERT_TRUE(WriteWav(dir_.file("tone.wav"), Tone(1000, 10000, 5, kRate), kRate));
    talker_.capture_wav = dir_.file("tone.wav");
  }
  // VirtualCall switches the process to the virtual clock and its destructor does not switch back,
  // so the fixture restores real time for whatever test runs next.
  void TearDown() override { platform::clock_use_real(); }
  testing_support::TempDir dir_{"voiceengine-api"};
  VirtualAudioDeviceConfig talker_;
};

TEST_F(VoiceApiCallTest, UnsupportedCallsFailWith8003) {
  VirtualCall call({}, {});
  VoiceEndpoint& e = call.a;
  unsigned int volume = 0;
  int count = 0;
  bool flag = false;
  char name[128], guid[128];
  // Each entry is a call that must return -1 and leave VE_FUNC_NOT_SUPPORTED as the last error.
  // The lambdas capture the locals above by reference, as some calls need somewhere to put a
  // result. A failure prints the index of its entry.
  const std::vector<std::function<int()>> calls = {
      [&] { return e.volume->SetSpeakerVolume(255); },
      [&] { return e.volume->GetSpeakerVolume(volume); },
      [&] { return e.volume->SetMicVolume(255); },
      [&] { return e.volume->GetMicVolume(volume); },
      [&] { return e.volume->SetChannelOutputVolumeScaling(e.channel, 0.0f); },
      [&] { return e.hardware->GetNumOfPlayoutDevices(count); },
      [&] { return e.hardware->GetNumOfRecordingDevices(count); },
      [&] { return e.hardware->GetRecordingDeviceName(0, name, guid); },
      [&] { return e.hardware->GetPlayoutDeviceName(0, name, guid); },
      [&] { return e.hardware->GetPlayoutDeviceStatus(flag); },
      [&] { return e.hardware->GetRecordingDeviceStatus(flag); },
      [&] { return e.hardware->SetPlayoutDevice(0); },
      [&] { return e.hardware->SetRecordingDevice(0, kStereoBoth); },
  };
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(-1, calls[i]()) << i;
    EXPECT_EQ(VE_FUNC_NOT_SUPPORTED, e.base->LastError()) << i;
  }
  // The loudspeaker switch is the hardware call that does work. Its effect is read back from the
  // virtual device itself, not through the engine.
  EXPECT_EQ(0, e.hardware->SetLoudspeakerStatus(true));
  bool on = false;
  EXPECT_EQ(0, e.device->GetLoudspeakerStatus(on));
  EXPECT_TRUE(on);
  // An endpoint creates a single channel, so an id seven higher names none. The error must change
  // from the unsupported code to the channel code.
  EXPECT_EQ(-1, e.base->StartSend(e.channel + 7));
  EXPECT_EQ(VE_CHANNEL_NOT_VALID, e.base->LastError());
}

TEST_F(VoiceApiCallTest, CodecListAndSendCodec) {
  VirtualCall call({}, {});
  VoiceEndpoint& e = call.a;
  std::vector<std::string> names;
  for (int i = 0; i < e.codec->NumOfCodecs(); ++i) {
    CodecInst codec{};
    ASSERT_EQ(0, e.codec->GetCodec(i, codec));
    names.push_back(codec.plname);
    if (names.back() == "G722") {
      // G722 is listed with its 16000 Hz audio rate, although its RTP timestamps advance at 8000
      // Hz.
      EXPECT_EQ(16000, codec.plfreq);
    }
  }
  // The order matters as well as the names: index 0 is the default send codec checked below, and
  // index 1 is fetched as PCMA.
  EXPECT_EQ((std::vector<std::string>{"PCMU", "PCMA", "G722", "G729", "L16", "CN", "telephone-event", "red"}), names);
  // One past the last index must fail. The temporary CodecInst only supplies an object for the
  // reference parameter and lives until the end of the statement.
  EXPECT_EQ(-1, e.codec->GetCodec(e.codec->NumOfCodecs(), *std::make_unique<CodecInst>()));
  CodecInst send{};
  ASSERT_EQ(0, e.codec->GetSendCodec(e.channel, send));
  EXPECT_STREQ("PCMU", send.plname) << "codec 0 until one is chosen";

  // The PCMA entry serves as a template. Each case changes only its name and packet size, so a
  // rejection comes from one of those two.
  CodecInst pcma{};
  e.codec->GetCodec(1, pcma);
  struct Case {
    const char* name;
    int pacsize;
    bool ok;
  };
  // Packet size is in samples at 8000 Hz. 320 is 40 ms and 80 is 10 ms, both accepted; 150 is
  // 18.75 ms, not a whole number of 10 ms frames, and 560 is 70 ms. GSM is not in the list, CN is
  // listed but cannot be the send codec, and names match in either case.
  for (const Case& c : {Case{"PCMA", 320, true}, Case{"PCMA", 150, false}, Case{"PCMA", 560, false},
                        Case{"GSM", 160, false}, Case{"CN", 160, false}, Case{"pcma", 80, true}}) {
    CodecInst codec = pcma;
    snprintf(codec.plname, sizeof codec.plname, "%s", c.name);
    codec.pacsize = c.pacsize;
    EXPECT_EQ(c.ok ? 0 : -1, e.codec->SetSendCodec(e.channel, codec)) << c.name << " " << c.pacsize;
  }
}

TEST_F(VoiceApiCallTest, G729SlotSendsTwoFramesPerPacketAndNeedsItsFunctions) {
  VirtualCall call(talker_, {});
  // The functions are removed after the engine exists, and put back on the same engine. The codec
  // can be chosen only in the second state, so their presence counts when the codec is set, not
  // when the engine is created.
  RegisterG729Functions(nullptr);
  EXPECT_FALSE(call.a.UseCodec("G729"));
  RegisterTestG729();
  ASSERT_TRUE(call.a.UseCodec("G729"));
  call.a.StartAll();
  call.Step(10);
  const auto packets = call.to_b.SentRtp();
  ASSERT_FALSE(packets.empty());
  // A 12 byte RTP header is followed by two G.729 frames of 10 bytes, each covering 10 ms.
  EXPECT_EQ(12u + 20, packets.front().size());
}

TEST_F(VoiceApiCallTest, HoldStopsSendingAndMuteSilencesTheFarEnd) {
  VirtualCall call(talker_, {});
  call.a.StartAll();
  call.b.StartAll();
  call.Step(50);
  unsigned int level = 0;
  call.a.volume->GetSpeechInputLevel(level);
  EXPECT_EQ(3u, level) << "a tone peaking at 10000 of 32768";
  call.b.volume->GetSpeechOutputLevel(call.b.channel, level);
  EXPECT_EQ(3u, level);

  ASSERT_EQ(0, call.a.base->SetOnHoldStatus(call.a.channel, true, kHoldSendAndPlay));
  bool held = false;
  // Starts as a different mode from the one set, so the check below passes only if the call writes
  // it.
  OnHoldModes mode = kHoldPlayOnly;
  call.a.base->GetOnHoldStatus(call.a.channel, held, mode);
  EXPECT_TRUE(held);
  EXPECT_EQ(kHoldSendAndPlay, mode);
  // 20 steps are 200 ms, time for ten packets of 20 ms. The count must stay put during the hold
  // and grow again once it is lifted.
  const size_t before = call.to_b.SentRtp().size();
  call.Step(20);
  EXPECT_EQ(before, call.to_b.SentRtp().size());
  call.a.base->SetOnHoldStatus(call.a.channel, false);
  call.Step(20);
  EXPECT_GT(call.to_b.SentRtp().size(), before);

  // Send-only hold keeps the far end's audio playing here; play-only hold keeps sending.
  struct HoldCase {
    OnHoldModes mode;
    bool sends;
    bool plays;
  };
  // These holds are placed on the listener. It has no capture file, but its silent microphone
  // still produces packets, so the count on to_a shows whether it sends, while its output level
  // shows whether it plays the talker's tone.
  for (const HoldCase& c : {HoldCase{kHoldSendOnly, false, true}, HoldCase{kHoldPlayOnly, true, false}}) {
    ASSERT_EQ(0, call.b.base->SetOnHoldStatus(call.b.channel, true, c.mode));
    const size_t sent = call.to_a.SentRtp().size();
    call.Step(30);
    EXPECT_EQ(c.sends, call.to_a.SentRtp().size() > sent) << c.mode;
    call.b.volume->GetSpeechOutputLevel(call.b.channel, level);
    EXPECT_EQ(c.plays ? 3u : 0u, level) << c.mode;
    // The hold is lifted before the next case, and before the mute checks, which need the listener
    // playing again.
    call.b.base->SetOnHoldStatus(call.b.channel, false);
  }

  ASSERT_EQ(0, call.a.volume->SetInputMute(call.a.channel, true));
  call.Step(60);
  call.b.volume->GetSpeechOutputLevel(call.b.channel, level);
  EXPECT_EQ(0u, level);
  // The channel mute is removed first, so that only the mute on channel -1 is in force. That one
  // acts on the microphone as a whole and shows in the talker's own input level, where the channel
  // mute was checked at the far end.
  call.a.volume->SetInputMute(call.a.channel, false);
  ASSERT_EQ(0, call.a.volume->SetInputMute(-1, true));
  call.Step(30);
  call.a.volume->GetSpeechInputLevel(level);
  EXPECT_EQ(0u, level);
}

// Writes each setting and reads it back through the matching getter. The output variables start
// with values other than the expected ones, so a getter that wrote nothing would be noticed.
TEST_F(VoiceApiCallTest, AudioProcessingSettingsMapOntoTheProcessor) {
  VirtualCall call({}, {});
  VoEAudioProcessing* apm = call.a.processing;
  ASSERT_EQ(0, apm->SetEcStatus(true, kEcAecm));
  ASSERT_EQ(0, apm->SetAecmMode(kAecmLoudEarpiece, true));
  ASSERT_EQ(0, apm->SetAgcStatus(true, kAgcFixedDigital));
  ASSERT_EQ(0, apm->SetNsStatus(true, kNsVeryHighSuppression));
  // Receive side noise suppression belongs to a channel, so it is set and read on the other
  // endpoint with its channel id.
  ASSERT_EQ(0, call.b.processing->SetRxNsStatus(call.b.channel, true, kNsVeryHighSuppression));
  bool on = false;
  EcModes ec = kEcUnchanged;
  apm->GetEcStatus(on, ec);
  EXPECT_TRUE(on);
  EXPECT_EQ(kEcAecm, ec);
  AecmModes aecm = kAecmEarpiece;
  bool cng = false;
  apm->GetAecmMode(aecm, cng);
  EXPECT_EQ(kAecmLoudEarpiece, aecm);
  EXPECT_TRUE(cng);
  AgcModes agc = kAgcUnchanged;
  apm->GetAgcStatus(on, agc);
  EXPECT_EQ(kAgcFixedDigital, agc);
  NsModes ns = kNsUnchanged;
  call.b.processing->GetRxNsStatus(call.b.channel, on, ns);
  EXPECT_EQ(kNsVeryHighSuppression, ns);
  ASSERT_EQ(0, apm->SetEcStatus(true, kEcAec));
  ASSERT_EQ(0, apm->SetEcStatus(false, kEcUnchanged));
  apm->GetEcStatus(on, ec);
  EXPECT_FALSE(on);
  EXPECT_EQ(kEcAec, ec) << "unchanged keeps the mode";
  // 9 lies outside the known modes and must be refused.
  EXPECT_EQ(-1, apm->SetAecmMode(static_cast<AecmModes>(9), true));
}

// Far-end level of the talker's steady tone with the given capture processing.
double FarEndLevel(const VirtualAudioDeviceConfig& talker, const std::string& render,
                   const std::function<void(VoEAudioProcessing*)>& configure) {
  // Runs a fresh call for each measurement, so no adaptive state carries over from one
  // configuration to the next. The call lives in an inner block and is gone before the render file
  // is read.
  VirtualAudioDeviceConfig listener;
  listener.render_wav = render;
  {
    VirtualCall call(talker, listener);
    // Processing is configured before anything starts, so it applies from the first captured
    // frame.
    configure(call.a.processing);
    call.a.StartAll();
    call.b.StartAll();
    call.Step(250);
  }
  // Measures from 1.5 s to 2.0 s of the 2.5 s call, samples 24000 to 31999, which leaves the
  // processing time to settle.
  return RmsDbfs(Slice(ReadWav(render), 3 * kRate / 2, kRate / 2));
}

TEST_F(VoiceApiCallTest, CaptureProcessingRunsOnTheMicrophoneSignal) {
  const double plain = FarEndLevel(talker_, dir_.file("plain.wav"), [](VoEAudioProcessing*) {});
  const double echo_control = FarEndLevel(talker_, dir_.file("aecm.wav"), [](VoEAudioProcessing* apm) {
    apm->SetEcStatus(true, kEcAecm);
    apm->SetAecmMode(kAecmLoudSpeakerphone, true);
  });
  const double suppressed = FarEndLevel(talker_, dir_.file("ns.wav"), [](VoEAudioProcessing* apm) {
    apm->SetNsStatus(true, kNsVeryHighSuppression);
  });
  // A sine with peak 10000 has an RMS of about 7071, and 20 * log10(7071 / 32768) is -13.3 dB.
  EXPECT_NEAR(plain, -13.3, 1);
  EXPECT_GT(echo_control, -20) << "no far-end signal, nothing to cancel";
  EXPECT_LT(suppressed, plain - 10) << "a steady tone is noise to the suppressor";
}

// Reads a headerless file of 16-bit samples in host byte order. An odd last byte is dropped, and a
// file that cannot be opened gives an empty vector, so callers check the size.
std::vector<int16_t> ReadRaw(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples(bytes.size() / 2);
  memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// Writes the format ReadRaw reads, replacing an existing file. The stream closes on return, so the
// engine can open the file straight away.
void WriteRaw(const std::string& path, const std::vector<int16_t>& samples) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
}

// Starts both ends and records the listener's microphone and playout into base_in and base_out.
void RecordListenerForOneSecond(VirtualCall& call, const std::string& base) {
  call.a.StartAll();
  call.b.StartAll();
  // Both recordings start before the first step, so 100 steps of 160 samples give exactly 16000
  // samples in each. A failed ASSERT leaves only this helper, not the test that called it.
  ASSERT_EQ(0, call.b.file->StartRecordingMicrophone((base + "_in").c_str()));
  ASSERT_EQ(0, call.b.file->StartRecordingPlayout(call.b.channel, (base + "_out").c_str()));
  call.Step(100);
  call.b.file->StopRecordingMicrophone();
  call.b.file->StopRecordingPlayout(call.b.channel);
}

TEST_F(VoiceApiCallTest, RecordingsOfMicrophoneAndPlayoutBecomeOneWav) {
  const std::string base = dir_.file("call.wav");
  {
    VirtualCall call(talker_, {});
    RecordListenerForOneSecond(call, base);
    ASSERT_EQ(0, call.b.file->ConvertPCMToWAV((base + "_in").c_str(), (base + "_out").c_str(), base.c_str()));
  }
  const auto mic = ReadRaw(base + "_in");
  const auto playout = ReadRaw(base + "_out");
  EXPECT_EQ(16000u, mic.size());
  EXPECT_EQ(16000u, playout.size());
  // The difference is zero only if one silent run spans the whole recording.
  EXPECT_EQ(0u, mic.size() - LongestSilence(mic)) << "the listener's microphone is silent";
  // The second half of the recording is used, which skips the gap before the first packets are
  // played.
  EXPECT_GT(ToneShare(Slice(playout, kRate / 2, kRate / 2), kRate, 1000), 0.9);
  int rate = 0;
  const auto wav = ReadWav(base, &rate);
  EXPECT_EQ(16000, rate);
  EXPECT_EQ(16000u, wav.size());
  std::ifstream header(base, std::ios::binary);
  // A plain PCM WAV header is 44 bytes: the \"data\" tag sits at offset 36 and its byte count at
  // 40. For 16000 samples of two bytes that count is 32000.
  char riff[44];
  header.read(riff, sizeof riff);
  EXPECT_EQ(0, memcmp(riff, "RIFF", 4));
  EXPECT_EQ(0, memcmp(riff + 36, "data", 4));
  uint32_t data_size = 0;
  memcpy(&data_size, riff + 40, 4);
  EXPECT_EQ(32000u, data_size);
  // An independent decoder must accept the file too. This step needs the sox program on the
  // machine.
  EXPECT_EQ(0, testing_support::run_to_completion({"sox", base, "-n", "stat"}, dir_.file("sox.log"), 10000));
}

TEST_F(VoiceApiCallTest, RecordingsStayAtSixteenKilohertzWithDevicesAtEight) {
  const std::string base = dir_.file("call8k.wav");
  WriteWav(dir_.file("tone8k.wav"), Tone(1000, 10000, 2, 8000), 8000);
  webrtc::VirtualAudioDeviceConfig talker, listener;
  talker.sample_rate = listener.sample_rate = 8000;
  // Unlike in the test above, the listener has a tone on its microphone too, so both recordings
  // can be checked for it.
  talker.capture_wav = listener.capture_wav = dir_.file("tone8k.wav");
  {
    VirtualCall call(talker, listener);
    RecordListenerForOneSecond(call, base);
  }
  const auto mic = ReadRaw(base + "_in");
  const auto playout = ReadRaw(base + "_out");
  // One second gives 16000 samples although the devices deliver 8000. The tone must also still
  // measure as 1000 Hz at kRate; 8 kHz samples merely labelled as 16 kHz would put it at 2000 Hz.
  EXPECT_EQ(16000u, mic.size());
  EXPECT_EQ(16000u, playout.size());
  EXPECT_GT(ToneShare(Slice(mic, kRate / 2, kRate / 2), kRate, 1000), 0.95);
  EXPECT_GT(ToneShare(Slice(playout, kRate / 2, kRate / 2), kRate, 1000), 0.9);
}

TEST_F(VoiceApiCallTest, ConvertMixesClampsAndStopsAtTheShorterFile) {
  VirtualCall call({}, {});
  // The inputs last 1 s and 1.5 s, and the first three samples are chosen by hand. 30000 + 10000
  // is clamped to 32767, -30000 - 10000 to -32768, and 100 - 40 gives 60.
  std::vector<int16_t> first(16000, 30000), second(24000, 10000);
  first[1] = -30000;
  second[1] = -10000;
  first[2] = 100;
  second[2] = -40;
  WriteRaw(dir_.file("a"), first);
  WriteRaw(dir_.file("b"), second);
  const std::string out = dir_.file("mix.wav");
  ASSERT_EQ(0, call.a.file->ConvertPCMToWAV(dir_.file("a").c_str(), dir_.file("b").c_str(), out.c_str()));
  const auto mix = ReadWav(out);
  ASSERT_EQ(16000u, mix.size());
  EXPECT_EQ(32767, mix[0]);
  EXPECT_EQ(-32768, mix[1]);
  EXPECT_EQ(60, mix[2]);

  // 250 samples hold one full frame of 160, and the remaining 90 are dropped.
  WriteRaw(dir_.file("short"), std::vector<int16_t>(250, 1));
  ASSERT_EQ(0, call.a.file->ConvertPCMToWAV(dir_.file("short").c_str(), dir_.file("b").c_str(), out.c_str()));
  EXPECT_EQ(160u, ReadWav(out).size()) << "whole 10 ms frames only";

  // A missing input and an output folder that does not exist both end in the same error code.
  EXPECT_EQ(-1, call.a.file->ConvertPCMToWAV(dir_.file("missing").c_str(), dir_.file("b").c_str(), out.c_str()));
  EXPECT_EQ(VE_BAD_FILE, call.a.base->LastError());
  EXPECT_EQ(-1, call.a.file->ConvertPCMToWAV(dir_.file("a").c_str(), dir_.file("b").c_str(),
                                             dir_.file("no/such/folder.wav").c_str()));
  EXPECT_EQ(VE_BAD_FILE, call.a.base->LastError());
  CodecInst l16{};
  // Passing a codec makes the recording fail, while the recordings above pass none and succeed.
  EXPECT_EQ(-1, call.a.file->StartRecordingMicrophone(dir_.file("x").c_str(), &l16));
}

}  // namespace
}  // namespace voice_test

namespace voice_test {
namespace {

// Keeps the text of error traces and ignores other levels. Each string is built from the pointer
// and the given length, so it does not depend on a terminator.
class TraceLines : public webrtc::TraceCallback {
 public:
  void Print(webrtc::TraceLevel level, const char* message, int length) override {
    if (level == webrtc::kTraceError) errors.emplace_back(message, static_cast<size_t>(length));
  }
  std::vector<std::string> errors;
};

// The callback and filter are static settings of VoiceEngine, so they are set before an engine
// exists and must be put back by the test. The same failing conversion runs twice, once with each
// filter.
TEST(VoiceTraceTest, ErrorsReachTheTraceCallbackThroughTheFilter) {
  TraceLines lines;
  webrtc::VoiceEngine::SetTraceCallback(&lines);
  webrtc::VoiceEngine::SetTraceFilter(webrtc::kTraceNone);
  webrtc::VoiceEngine* engine = webrtc::VoiceEngine::Create();
  webrtc::VoEFile* file = webrtc::VoEFile::GetInterface(engine);
  file->ConvertPCMToWAV("/nonexistent/a", "/nonexistent/b", "/nonexistent/c");
  EXPECT_TRUE(lines.errors.empty()) << "filtered out";
  // The filter is a bit mask of levels, so errors and warnings are let through together.
  webrtc::VoiceEngine::SetTraceFilter(webrtc::kTraceError | webrtc::kTraceWarning);
  file->ConvertPCMToWAV("/nonexistent/a", "/nonexistent/b", "/nonexistent/c");
  // The callback is removed before the asserts. A failed ASSERT returns at once, and the engine
  // would otherwise keep a pointer to the local lines object.
  webrtc::VoiceEngine::SetTraceCallback(nullptr);
  webrtc::VoiceEngine::SetTraceFilter(webrtc::kTraceNone);
  ASSERT_FALSE(lines.errors.empty());
  EXPECT_NE(std::string::npos, lines.errors.front().find("ConvertPCMToWAV failed to create player object"));
  // The reference goes back first, since Delete refuses an engine whose interfaces are still held.
  file->Release();
  webrtc::VoiceEngine::Delete(engine);
}

}  // namespace
}  // namespace voice_test
