// Two voice engines call each other over 127.0.0.1; one plays and captures through
// AudioDeviceIPhone on the real-time virtual hardware. sox measures the tone at both ends.
#include <gtest/gtest.h>

#include <memory>

#include "SipEngine/audio/audio_device_iphone.h"
#include "SipEngine/audio/shared_audio_sample_rate.h"
#include "deps/voiceengine/include/audio_device_module.h"
#include "deps/voiceengine/include/voe_hardware.h"
#include "platform/audio/audio_session.h"
#include "platform/audio/virtual_audio_hardware.h"
#include "testing/support/peer_process.h"
#include "tests/SipEngine/audio/device_call.h"
#include "tests/deps/voiceengine/audio_analysis.h"

namespace audio_test {
namespace {

// Places a call between two voice engines, one of them on the virtual audio hardware, and checks
// that each side's tone arrives at the other; a second test follows the loudspeaker switch from
// the engine down to the hardware's route. Input tones are written to WAV files, the hardware and
// DeviceCall play and record them, and the output files are measured after the call. The shared
// sample rate and the installed hardware belong to the process, so they are set before the call is
// built and put back afterwards.
struct CallCase {
  const char* codec;
  int device_rate;  // the shared rate the media engine would set for the codec
};

class AudioDeviceCallTest : public testing::TestWithParam<CallCase> {
 protected:
  void TearDown() override {
    platform::audio::UseAudioHardware(nullptr);
    webrtc::SetSharedAudioSampleRate(webrtc::kDefaultSharedAudioSampleRate);
  }
  testing_support::TempDir dir_{"audio-device-call"};
};

TEST_P(AudioDeviceCallTest, ToneCrossesTheCallBothWays) {
  const int rate = GetParam().device_rate;
  // The two sides send different tones, 1000 Hz and 600 Hz, so that an end hearing itself cannot
  // pass for one hearing its peer.
  ASSERT_TRUE(voice_test::WriteWav(dir_.file("a_in.wav"), voice_test::Tone(1000, 10000, 4, rate), rate));
  ASSERT_TRUE(voice_test::WriteWav(dir_.file("b_in.wav"), voice_test::Tone(600, 10000, 4, 16000), 16000));
  platform::audio::AudioSessionReset();
  // Set before the call creates its device, so that device, hardware files and codec agree: 16000
  // for G722, 8000 for PCMU.
  webrtc::SetSharedAudioSampleRate(rate);
  platform::audio::VirtualAudioHardwareConfig hardware;
  hardware.capture_wav = dir_.file("a_in.wav");
  hardware.render_wav = dir_.file("a_out.wav");
  // The engines run on their own threads against the real clock, so the hardware has to keep pace
  // by itself instead of being stepped.
  hardware.real_time = true;
  platform::audio::UseAudioHardware(std::make_shared<platform::audio::VirtualAudioHardware>(hardware));
  {
    // The inner block ends the call before the hardware is taken away below.
    DeviceCall call(GetParam().codec, dir_.file("b_in.wav"), dir_.file("b_out.wav"));
    ASSERT_TRUE(call.ok());
    call.Run(2.0);
  }
  platform::audio::UseAudioHardware(nullptr);  // closes a_out.wav

  const SoxStat at_b = MeasureWithSox(dir_.file("b_out.wav"), 0.5, dir_.file("sox_b.log"));
  // The tolerance admits 940 to 1060 Hz, far from the other side's 600 Hz; the amplitude check
  // rules out a nearly silent file.
  EXPECT_NEAR(1000, at_b.rough_frequency, 60);
  EXPECT_GT(at_b.rms_amplitude, 0.1);
  const SoxStat at_a = MeasureWithSox(dir_.file("a_out.wav"), 0.5, dir_.file("sox_a.log"));
  EXPECT_NEAR(600, at_a.rough_frequency, 40);
  EXPECT_GT(at_a.rms_amplitude, 0.1);
  const auto played = voice_test::ReadWav(dir_.file("a_out.wav"));
  // Takes half a second from the middle of the recording, past the start of the call: at rate
  // 16000 that is 8000 samples. More than 0.8 of it must be the 600 Hz tone, which a strong echo
  // of the own 1000 Hz would prevent.
  EXPECT_GT(voice_test::ToneShare(voice_test::Slice(played, played.size() / 2, rate / 2), rate, 600), 0.8);
}

// The media engine's loudspeaker switch goes through the engine's hardware interface to this device
// and on to the session's route.
TEST(AudioDeviceEngineTest, EngineLoudspeakerSwitchReachesTheRoute) {
  platform::audio::AudioSessionReset();
  auto hardware = std::make_shared<platform::audio::VirtualAudioHardware>(platform::audio::VirtualAudioHardwareConfig{});
  platform::audio::UseAudioHardware(hardware);
  // Has to precede Init, where the engine makes its device. The factory is reset after Init so
  // that later engines in the process do not pick it up.
  webrtc::UseAudioDeviceIPhone();
  webrtc::VoiceEngine* engine = webrtc::VoiceEngine::Create();
  webrtc::VoEBase* base = webrtc::VoEBase::GetInterface(engine);
  webrtc::VoEHardware* voe_hardware = webrtc::VoEHardware::GetInterface(engine);
  ASSERT_EQ(0, base->Init());
  webrtc::SetAudioDeviceFactory(nullptr);
  // The second true checks that the switch also works after it has been turned off once.
  for (bool on : {true, false, true}) {
    ASSERT_EQ(0, voe_hardware->SetLoudspeakerStatus(on));
    EXPECT_EQ(on ? platform::audio::AudioRoute::kSpeaker : platform::audio::AudioRoute::kReceiver, hardware->route());
    // Starts with the opposite value, so a getter that wrote nothing would be caught.
    bool reported = !on;
    EXPECT_EQ(0, voe_hardware->GetLoudspeakerStatus(reported));
    EXPECT_EQ(on, reported);
  }
  base->Terminate();
  // The interfaces are counted references into the engine and are released before it is deleted.
  voe_hardware->Release();
  base->Release();
  webrtc::VoiceEngine::Delete(engine);
  platform::audio::UseAudioHardware(nullptr);
}

// Names each case after its codec, so a failure shows which one broke.
INSTANTIATE_TEST_SUITE_P(Codecs, AudioDeviceCallTest,
                         testing::Values(CallCase{"G722", 16000}, CallCase{"PCMU", 8000}),
                         [](const auto& info) { return std::string(info.param.codec); });

}  // namespace
}  // namespace audio_test
