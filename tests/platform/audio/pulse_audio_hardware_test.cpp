// The I/O unit over a private PulseAudio server: a tone rendered into the null sink comes back
// from its monitor; a server that is not there fails the unit's initialisation with the reason,
// and the probe of a server tells the two apart.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/audio_player.h"
#include "platform/audio/audio_session.h"
#include "platform/audio/audio_unit.h"
#include "platform/audio/pulse_audio_hardware.h"
#include "tests/deps/voiceengine/audio_analysis.h"
#include "testing/support/peer_process.h"
#include "tests/platform/audio/pulse_server.h"
#include "tests/platform/audio/test_unit.h"

namespace platform::audio {
namespace {

// Used for the unit's format, the tone's phase step and the length checks alike, so kRate samples
// are one second of mono audio.
constexpr int kRate = 16000;

// What the two callbacks of one unit share with the test. OnInput appends the captured samples and
// OnRender synthesises a sine. The unit keeps a raw pointer to this object, so the object must
// outlive the unit.
struct ToneLoop {
  AudioUnit unit = nullptr;
  std::mutex mutex;  // guards captured
  std::vector<int16_t> captured;
  // Runs on across render calls, so the sine continues without a jump where one buffer ends and
  // the next begins.
  std::atomic<uint32_t> phase{0};
  double frequency = 1000;  // of the rendered tone; 0 renders silence

  static OSStatus OnInput(void* self_pointer, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time,
                          uint32_t bus, uint32_t frames, AudioBufferList*) {
    auto* self = static_cast<ToneLoop*>(self_pointer);
    // Held for the whole capture, because RenderCapture appends straight into the vector whose
    // size the test thread polls.
    std::lock_guard lock(self->mutex);
    return audio_test::RenderCapture(self->unit, flags, time, bus, frames, self->captured);
  }
  static OSStatus OnRender(void* self_pointer, AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t,
                           uint32_t frames, AudioBufferList* data) {
    auto* self = static_cast<ToneLoop*>(self_pointer);
    auto* out = static_cast<int16_t*>(data->mBuffers[0].mData);
    // At 1000 Hz and 16000 samples a second one period is 16 samples: sample 0 is 0 and sample 4
    // is the peak, 8000. A frequency of 0 makes every sample 0.
    for (uint32_t i = 0; i < frames; ++i)
      out[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * self->frequency * (self->phase++) / kRate));
    return noErr;
  }
  size_t captured_size() {
    std::lock_guard lock(mutex);
    return captured.size();
  }
};

// Stores the unit in the loop as well as returning it, since OnInput needs self->unit to fetch the
// captured samples. The unit comes back uninitialised; each test initialises it and checks the
// status itself.
AudioUnit MakeUnit(ToneLoop& loop) {
  loop.unit = audio_test::MakeTestUnit(kRate, {&ToneLoop::OnInput, &loop}, {&ToneLoop::OnRender, &loop});
  return loop.unit;
}

class PulseAudioHardwareTest : public testing::Test {
 protected:
  void SetUp() override {
    // The session calls take no object, so their state is shared by the tests of a process; it is
    // reset before and after each one.
    AudioSessionReset();
    AudioSessionInitialize(nullptr, nullptr, nullptr, nullptr);
    // 10 ms is 160 frames at kRate. This is a preference only, so the callbacks work with whatever
    // frame count they are given.
    const float duration = 0.01f;
    AudioSessionSetProperty(kAudioSessionProperty_PreferredHardwareIOBufferDuration, sizeof duration, &duration);
  }
  void TearDown() override {
    // Runs even when an ASSERT has left the test body early, so the next test does not inherit
    // this hardware.
    UseAudioHardware(nullptr);
    AudioSessionReset();
  }
};

TEST_F(PulseAudioHardwareTest, ToneRenderedIntoTheNullSinkComesBackFromItsMonitor) {
  audio_test::PulseServer server;
  ASSERT_TRUE(server.start()) << server.log();
  UseAudioHardware(std::make_shared<PulseAudioHardware>(PulseAudioHardwareConfig{server.address(), "null", "null.monitor", "test"}));
  ToneLoop loop;
  AudioUnit unit = MakeUnit(loop);
  ASSERT_EQ(noErr, AudioUnitInitialize(unit)) << AudioUnitFailureReason(unit);
  ASSERT_EQ(noErr, AudioSessionSetActive(true));
  ASSERT_EQ(noErr, AudioOutputUnitStart(unit)) << AudioUnitFailureReason(unit);
  // Polls for up to about 5 s (500 times 10 ms) until 32000 samples are in. Running out of time is
  // not reported here; the size check below fails instead.
  for (int i = 0; i < 500 && loop.captured_size() < 2u * kRate; ++i) usleep(10000);
  // The unit goes before loop.mutex is taken below: a dispose that waits for a running OnInput
  // would otherwise block on a lock held by this thread.
  AudioComponentInstanceDispose(unit);
  server.stop();

  std::lock_guard lock(loop.mutex);
  ASSERT_GE(loop.captured.size(), 2u * kRate);
  // Only the last second is judged, so silence captured while the streams start does not lower the
  // tone's share or level.
  const auto last_second = voice_test::Slice(loop.captured, loop.captured.size() - kRate, kRate);
  EXPECT_GT(voice_test::ToneShare(last_second, kRate, 1000), 0.8);
  EXPECT_NEAR(voice_test::RmsDbfs(voice_test::Tone(1000, 8000, 1, kRate)), voice_test::RmsDbfs(last_second), 3);
}

// A key tone during a call goes out through a stream of its own: the null sink's monitor hears it
// at the player's volume, mixed with the call's (silent) playout.
TEST_F(PulseAudioHardwareTest, KeyToneGoesOutBesideTheCallAtItsVolume) {
  audio_test::PulseServer server;
  ASSERT_TRUE(server.start()) << server.log();
  UseAudioHardware(std::make_shared<PulseAudioHardware>(PulseAudioHardwareConfig{server.address(), "null", "null.monitor", "test"}));
  ToneLoop loop;
  // Keeps the call's own playout silent, so a 1400 Hz tone in the capture can only come from the
  // player.
  loop.frequency = 0;
  AudioUnit unit = MakeUnit(loop);
  ASSERT_EQ(noErr, AudioUnitInitialize(unit)) << AudioUnitFailureReason(unit);
  ASSERT_EQ(noErr, AudioSessionSetActive(true));
  ASSERT_EQ(noErr, AudioOutputUnitStart(unit)) << AudioUnitFailureReason(unit);
  testing_support::TempDir dir("pulse-key-tone");
  const auto tone = voice_test::Tone(1400, 16000, 0.5, kRate);
  ASSERT_TRUE(voice_test::WriteWav(dir.file("anjian.wav"), tone, kRate));
  AudioPlayer player(dir.file("anjian.wav"));
  // Halves the file's amplitude from 16000 to 8000, the amplitude of the reference tone in the
  // last check.
  player.set_volume(0.5f);
  ASSERT_TRUE(player.play());
  for (int i = 0; i < 500 && loop.captured_size() < 2u * kRate; ++i) usleep(10000);
  AudioComponentInstanceDispose(unit);
  UseAudioHardware(nullptr);  // waits for the sound's stream to close
  server.stop();

  std::lock_guard lock(loop.mutex);
  ASSERT_GE(loop.captured.size(), 2u * kRate);
  double loudest = -200;
  double share = 0;
  // Windows of 1600 samples (100 ms) move on by 800, so wherever the half-second tone lands in the
  // capture, some windows lie wholly inside it.
  for (size_t at = 0; at + kRate / 10 <= loop.captured.size(); at += kRate / 20) {
    const auto window = voice_test::Slice(loop.captured, at, kRate / 10);
    // The tone share is taken only when a window is louder than those before it, so both figures
    // describe the same stretch of sound.
    if (voice_test::RmsDbfs(window) <= loudest) continue;
    loudest = voice_test::RmsDbfs(window);
    share = voice_test::ToneShare(window, kRate, 1400);
  }
  EXPECT_GT(share, 0.8);
  EXPECT_NEAR(voice_test::RmsDbfs(voice_test::Tone(1400, 8000, 1, kRate)), loudest, 3);
}

TEST_F(PulseAudioHardwareTest, TheProbeFindsAServerOnlyWhereOneAnswers) {
  audio_test::PulseServer server;
  ASSERT_TRUE(server.start()) << server.log();
  EXPECT_TRUE(PulseAudioServerAnswers(server.address()));
  server.stop();
  // The same address that answered a moment ago, so the result follows the server and not the form
  // of the address.
  EXPECT_FALSE(PulseAudioServerAnswers(server.address()));
  EXPECT_FALSE(PulseAudioServerAnswers("unix:/nonexistent/pulse/native"));
}

TEST_F(PulseAudioHardwareTest, NoServerFailsInitialiseWithTheReason) {
  UseAudioHardware(std::make_shared<PulseAudioHardware>(
      PulseAudioHardwareConfig{"unix:/nonexistent/pulse/native", "", "", "test"}));
  ToneLoop loop;
  AudioUnit unit = MakeUnit(loop);
  // The missing server shows up here, as a status code. The text stays with the unit, so it is
  // read before the dispose.
  EXPECT_EQ(kAudioHardwareUnavailableError, AudioUnitInitialize(unit));
  EXPECT_NE(std::string::npos, AudioUnitFailureReason(unit).find("cannot reach the sound server"))
      << AudioUnitFailureReason(unit);
  AudioComponentInstanceDispose(unit);
}

}  // namespace
}  // namespace platform::audio
