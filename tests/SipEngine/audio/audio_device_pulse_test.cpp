// AudioDeviceIPhone on a private PulseAudio server: the far engine's tone is played into the
// null sink, captured from its monitor and sent back, so the far engine hears its own tone. With
// no server the start fails with -1 and says why.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SipEngine/audio/audio_device_iphone.h"
#include "SipEngine/audio/shared_audio_sample_rate.h"
#include "deps/voiceengine/include/audio_device_buffer.h"
#include "platform/audio/audio_session.h"
#include "platform/audio/pulse_audio_hardware.h"
#include "testing/support/peer_process.h"
#include "tests/SipEngine/audio/log_capture.h"
#include "tests/SipEngine/audio/device_call.h"
#include "tests/deps/voiceengine/audio_analysis.h"
#include "tests/platform/audio/pulse_server.h"

namespace audio_test {
namespace {


// The hardware, the audio session and the shared sample rate are reached through free functions,
// so they outlive a single test. SetUp therefore resets the session and the rate, and TearDown
// takes the hardware out again so that the next test cannot play into this one's server.
class AudioDevicePulseTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::audio::AudioSessionReset();
    webrtc::SetSharedAudioSampleRate(16000);
  }
  void TearDown() override { platform::audio::UseAudioHardware(nullptr); }
  void UsePulse(const std::string& server) {
    platform::audio::UseAudioHardware(std::make_shared<platform::audio::PulseAudioHardware>(
        platform::audio::PulseAudioHardwareConfig{server, "null", "null.monitor", "softphone-test"}));
  }
  testing_support::TempDir dir_{"audio-device-pulse"};
};

TEST_F(AudioDevicePulseTest, FarToneReturnsThroughTheNullSinkAndItsMonitor) {
  PulseServer server;
  ASSERT_TRUE(server.start()) << server.log();
  UsePulse(server.address());
  ASSERT_TRUE(voice_test::WriteWav(dir_.file("b_in.wav"), voice_test::Tone(1000, 10000, 4, 16000), 16000));
  {
    // The inner scope ends the call before the server stops and before the recording is read:
    // DeviceCall's destructor tears down both ends, so nothing still holds b_out.wav or the sound
    // server.
    DeviceCall call("G722", dir_.file("b_in.wav"), dir_.file("b_out.wav"));
    ASSERT_TRUE(call.ok());
    call.Run(3.0);
  }
  server.stop();
  // The first 1.5 s of the 3 s call are left out, so the start of the call does not count. If sox
  // fails, both figures stay 0 and both checks below fail.
  const SoxStat back = MeasureWithSox(dir_.file("b_out.wav"), 1.5, dir_.file("sox.log"));
  EXPECT_NEAR(1000, back.rough_frequency, 60);
  EXPECT_GT(back.rms_amplitude, 0.05);
  const auto heard = voice_test::ReadWav(dir_.file("b_out.wav"));
  ASSERT_GT(heard.size(), 40000u);
  // At 16 kHz this takes half a second that begins one second before the end. The size check above
  // keeps the start index from wrapping below zero.
  EXPECT_GT(voice_test::ToneShare(voice_test::Slice(heard, heard.size() - 16000, 8000), 16000, 1000), 0.6);
}

TEST_F(AudioDevicePulseTest, NoSoundServerMakesTheStartFailAndLogsWhy) {
  UsePulse("unix:" + dir_.file("no-server"));
  webrtc::AudioDeviceBuffer buffer;
  webrtc::AudioDeviceIPhone device(0);
  device.AttachAudioBuffer(&buffer);
  // Init and InitPlayout succeed without a server; the missing server shows up only in
  // StartPlayout.
  ASSERT_EQ(0, device.Init());
  ASSERT_EQ(0, device.InitPlayout());
  std::vector<std::string> log;
  {
    // Capturing only around the start makes the last collected line the one that belongs to the
    // failure.
    LogCapture capture;
    EXPECT_EQ(-1, device.StartPlayout());
    log = capture.lines();
  }
  EXPECT_FALSE(device.Playing());
  EXPECT_FALSE(platform::audio::AudioSessionIsActive());
  ASSERT_FALSE(log.empty());
  EXPECT_NE(std::string::npos, log.back().find("cannot reach the sound server")) << log.back();
}

}  // namespace
}  // namespace audio_test
