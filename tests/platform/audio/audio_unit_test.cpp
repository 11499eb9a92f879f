// The I/O unit and the session over the virtual hardware: cycles in the session's buffer
// duration, capture read back by AudioUnitRender, silence and short renders, routes,
// interruptions and refused starts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "platform/audio/audio_session.h"
#include "platform/audio/audio_unit.h"
#include "platform/audio/music_player.h"
#include "platform/audio/virtual_audio_hardware.h"
#include "testing/support/peer_process.h"
#include "tests/deps/voiceengine/audio_analysis.h"
#include "tests/platform/audio/test_unit.h"

namespace platform::audio {
namespace {

// Frames per second of the capture file and of the default unit: a 10 ms cycle is 160 frames.
constexpr int kRate = 16000;

// What the callbacks saw; the render callback plays a counter, or does what the test asks.
struct Callbacks {
  // `OnInput` pulls its samples from this unit, so it must be set before the first cycle runs.
  AudioUnit unit = nullptr;
  std::vector<std::vector<int16_t>> captured;
  std::vector<uint32_t> input_frames;
  std::vector<uint32_t> render_frames;
  enum class Render { kCounter, kSilence, kShort, kFail } render = Render::kCounter;
  // Starts at 1, so a zero in the played file stands for silence and not for the counter's first
  // sample.
  int16_t next_sample = 1;

  // Runs once for each input cycle. The capture isn't handed over in the buffer list, so it is
  // fetched from the unit for the same time, bus and frame count. Both vectors grow only after a
  // successful fetch, which keeps their indexes in step.
  static OSStatus OnInput(void* self_pointer, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time,
                          uint32_t bus, uint32_t frames, AudioBufferList*) {
    auto* self = static_cast<Callbacks*>(self_pointer);
    std::vector<int16_t> samples;
    if (audio_test::RenderCapture(self->unit, flags, time, bus, frames, samples) != noErr) return -1;
    self->input_frames.push_back(frames);
    self->captured.push_back(samples);
    return noErr;
  }

  static OSStatus OnRender(void* self_pointer, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*, uint32_t,
                           uint32_t frames, AudioBufferList* data) {
    auto* self = static_cast<Callbacks*>(self_pointer);
    self->render_frames.push_back(frames);
    auto* out = static_cast<int16_t*>(data->mBuffers[0].mData);
    // The buffer is filled and the counter moves on in every mode, even when the result is to be
    // thrown away. The tests can therefore tell from a sample's value which cycle it came from.
    for (uint32_t i = 0; i < frames; ++i) out[i] = self->next_sample++;
    switch (self->render) {
      case Render::kCounter:
        return noErr;
      case Render::kSilence:
        *flags |= kAudioUnitRenderAction_OutputIsSilence;
        return noErr;
      case Render::kShort:
        // The size is in bytes and a sample takes two, so 160 frames become 160 bytes, or 80
        // samples.
        data->mBuffers[0].mDataByteSize = frames;  // half of the frames
        return noErr;
      case Render::kFail:
        return -2;
    }
    return noErr;
  }
};

class AudioUnitTest : public testing::Test {
 protected:
  // Session and hardware are process-wide, so the session is reset first. The capture file must
  // exist before a unit is initialised, because that is when the hardware opens it.
  void SetUp() override {
    AudioSessionReset();
    voice_test::WriteWav(dir_.file("in.wav"), Ramp(kRate), kRate);
    VirtualAudioHardwareConfig config;
    config.capture_wav = dir_.file("in.wav");
    config.render_wav = dir_.file("out.wav");
    hardware_ = std::make_shared<VirtualAudioHardware>(config);
    UseAudioHardware(hardware_);
    ASSERT_EQ(noErr, AudioSessionInitialize(nullptr, nullptr, &OnInterruption, this));
  }
  // The unit goes before the hardware it plays through. Tests that dispose of it themselves set
  // `unit_` to null, which keeps it from being disposed of twice.
  void TearDown() override {
    if (unit_) AudioComponentInstanceDispose(unit_);
    UseAudioHardware(nullptr);
    AudioSessionReset();
  }

  static VirtualAudioHardwareConfig Capturing(const std::string& path) {
    VirtualAudioHardwareConfig config;
    config.capture_wav = path;
    return config;
  }
  // Each sample equals its own frame index, so a captured value shows where in the file it was
  // read. The 16000 samples used here stay within the 16-bit range.
  static std::vector<int16_t> Ramp(size_t count) {
    std::vector<int16_t> samples(count);
    std::iota(samples.begin(), samples.end(), int16_t{0});
    return samples;
  }
  static void OnInterruption(void* self, uint32_t state) { static_cast<AudioUnitTest*>(self)->interruptions.push_back(state); }

  // A unit with capture and playout at `rate`, initialised (not started).
  OSStatus MakeUnit(double rate = kRate) {
    unit_ = audio_test::MakeTestUnit(rate, {&Callbacks::OnInput, &callbacks_}, {&Callbacks::OnRender, &callbacks_});
    callbacks_.unit = unit_;
    return AudioUnitInitialize(unit_);
  }
  // Call this before `MakeUnit`, as the tests here do. Frames per cycle are the duration times the
  // rate: 0.015 s at 16000 gives 240.
  void SetDuration(float seconds) {
    ASSERT_EQ(noErr, AudioSessionSetProperty(kAudioSessionProperty_PreferredHardwareIOBufferDuration, sizeof seconds,
                                             &seconds));
  }

  testing_support::TempDir dir_{"platform-audio-unit"};
  std::shared_ptr<VirtualAudioHardware> hardware_;
  AudioUnit unit_ = nullptr;
  Callbacks callbacks_;
  std::vector<uint32_t> interruptions;
};

TEST_F(AudioUnitTest, CyclesFollowTheSessionBufferDurationAndCarryTheWavFiles) {
  SetDuration(0.015f);
  ASSERT_EQ(noErr, MakeUnit());
  ASSERT_EQ(noErr, AudioSessionSetActive(true));
  ASSERT_EQ(noErr, AudioOutputUnitStart(unit_));
  EXPECT_EQ(240u, hardware_->frames_per_cycle());
  // This hardware has no clock of its own: each `Step` runs one capture and playout cycle, and
  // returns false once the unit is stopped.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(hardware_->Step());
  ASSERT_EQ(noErr, AudioOutputUnitStop(unit_));
  EXPECT_FALSE(hardware_->Step());
  EXPECT_EQ((std::vector<uint32_t>{240, 240, 240}), callbacks_.input_frames);
  EXPECT_EQ((std::vector<uint32_t>{240, 240, 240}), callbacks_.render_frames);
  EXPECT_EQ(Ramp(240), callbacks_.captured[0]);
  // The third cycle starts after two of 240 frames, so the ramp's value there is 480.
  EXPECT_EQ(int16_t{480}, callbacks_.captured[2][0]);
  EXPECT_EQ((std::vector<double>{0, 240, 480}), hardware_->input_read_times());
  AudioComponentInstanceDispose(unit_);  // closes the render file
  unit_ = nullptr;
  const auto played = voice_test::ReadWav(dir_.file("out.wav"));
  // Three cycles of 240 frames, holding the counter from 1 to 720 with no gap or repeat.
  ASSERT_EQ(720u, played.size());
  EXPECT_EQ(int16_t{1}, played[0]);
  EXPECT_EQ(int16_t{720}, played[719]);
}

TEST_F(AudioUnitTest, SilentShortAndFailedRendersPlayZeros) {
  SetDuration(0.01f);
  ASSERT_EQ(noErr, MakeUnit());
  ASSERT_EQ(noErr, AudioSessionSetActive(true));
  ASSERT_EQ(noErr, AudioOutputUnitStart(unit_));
  // Three cycles of 160 frames: the silent one uses up counter values 1 to 160, the short one 161
  // to 320 and the failed one 321 to 480.
  for (auto mode : {Callbacks::Render::kSilence, Callbacks::Render::kShort, Callbacks::Render::kFail}) {
    callbacks_.render = mode;
    ASSERT_TRUE(hardware_->Step());
  }
  AudioComponentInstanceDispose(unit_);
  unit_ = nullptr;
  const auto played = voice_test::ReadWav(dir_.file("out.wav"));
  ASSERT_EQ(480u, played.size());
  for (size_t i = 0; i < 160; ++i) ASSERT_EQ(0, played[i]) << i;
  EXPECT_EQ(int16_t{161}, played[160]);  // the short render's first half plays
  EXPECT_EQ(int16_t{240}, played[239]);
  // Covers the missing second half of the short cycle, 240 to 319, and the whole failed cycle, 320
  // to 479, whose filled buffer must not be heard.
  for (size_t i = 240; i < 480; ++i) ASSERT_EQ(0, played[i]) << i;
}

// The in-call mute: the music player's volume scales every played-out cycle, 0 silences it, and
// the volume given back restores it.
TEST_F(AudioUnitTest, MusicPlayerVolumeScalesWhatIsPlayedOut) {
  SetDuration(0.01f);
  ASSERT_EQ(noErr, MakeUnit());
  ASSERT_EQ(noErr, AudioSessionSetActive(true));
  ASSERT_EQ(noErr, AudioOutputUnitStart(unit_));
  MusicPlayer& music = MusicPlayer::application();
  // One cycle is played at each volume. The out-of-range 7 is cut to 1, which also leaves the
  // shared player at full volume.
  for (float volume : {0.5f, 0.0f, 7.0f}) {
    music.set_volume(volume);
    ASSERT_TRUE(hardware_->Step());
  }
  EXPECT_EQ(1.0f, music.volume()) << "kept within 0..1";
  AudioComponentInstanceDispose(unit_);
  unit_ = nullptr;
  const auto played = voice_test::ReadWav(dir_.file("out.wav"));
  ASSERT_EQ(480u, played.size());
  EXPECT_EQ(int16_t{50}, played[99]);  // the counter's 100 at half volume
  for (size_t i = 160; i < 320; ++i) ASSERT_EQ(0, played[i]) << i;
  // Index 399 lies in the third cycle and holds 400 unscaled: the counter kept running through the
  // muted cycle.
  EXPECT_EQ(int16_t{400}, played[399]);
}

TEST_F(AudioUnitTest, StartNeedsAnActiveSessionAndEndsWithAnInterruption) {
  ASSERT_EQ(noErr, MakeUnit());
  // The refusal leaves the unit usable: once the session is active, the same unit starts and its
  // stored reason is cleared.
  EXPECT_EQ(kAudioSessionNotActiveError, AudioOutputUnitStart(unit_));
  EXPECT_EQ("the audio session is not active", AudioUnitFailureReason(unit_));
  ASSERT_EQ(noErr, AudioSessionSetActive(true));
  ASSERT_EQ(noErr, AudioOutputUnitStart(unit_));
  EXPECT_TRUE(AudioUnitFailureReason(unit_).empty());

  AudioSessionPostInterruption(kAudioSessionBeginInterruption);
  EXPECT_FALSE(AudioSessionIsActive());
  // Activation is refused for as long as the interruption lasts, and succeeds again only after the
  // end has been posted.
  EXPECT_NE(noErr, AudioSessionSetActive(true));
  AudioSessionPostInterruption(kAudioSessionEndInterruption);
  EXPECT_EQ(noErr, AudioSessionSetActive(true));
  EXPECT_EQ((std::vector<uint32_t>{kAudioSessionBeginInterruption, kAudioSessionEndInterruption}), interruptions);

  // The listener is found by the pointer it was registered with. The next interruption no longer
  // reaches it, so the count stays at two.
  platform::audio::AudioSessionRemoveInterruptionListener(this);
  AudioSessionPostInterruption(kAudioSessionBeginInterruption);
  EXPECT_EQ(2u, interruptions.size());
}

TEST_F(AudioUnitTest, HardwareThatCannotOpenFailsInitialiseWithItsReason) {
  // `none.wav` is never written, so opening the capture side fails.
  UseAudioHardware(std::make_shared<VirtualAudioHardware>(Capturing(dir_.file("none.wav"))));
  EXPECT_EQ(kAudioHardwareUnavailableError, MakeUnit());
  EXPECT_NE(std::string::npos, AudioUnitFailureReason(unit_).find("none.wav")) << AudioUnitFailureReason(unit_);

  VirtualAudioHardwareConfig unwritable;
  unwritable.render_wav = dir_.file("no/such/folder/out.wav");
  UseAudioHardware(std::make_shared<VirtualAudioHardware>(unwritable));
  // The same unit is initialised again and reports the new hardware's reason, so the hardware in
  // use is looked up at each initialisation.
  EXPECT_EQ(kAudioHardwareUnavailableError, AudioUnitInitialize(unit_));
  EXPECT_NE(std::string::npos, AudioUnitFailureReason(unit_).find("cannot write")) << AudioUnitFailureReason(unit_);
}

// A file at another rate is converted, as a sound server would; the end of a file is silence.
TEST_F(AudioUnitTest, CaptureOfAnotherRateIsConvertedAndEndsInSilence) {
  voice_test::WriteWav(dir_.file("8k.wav"), voice_test::Tone(1000, 8000, 1, 8000), 8000);
  // `hardware_` is replaced too, since `Step` below must drive the hardware that the unit will
  // use.
  UseAudioHardware(hardware_ = std::make_shared<VirtualAudioHardware>(Capturing(dir_.file("8k.wav"))));
  SetDuration(0.01f);
  ASSERT_EQ(noErr, MakeUnit());
  ASSERT_EQ(noErr, AudioSessionSetActive(true));
  ASSERT_EQ(noErr, AudioOutputUnitStart(unit_));
  // 120 cycles of 160 frames are 19200 frames, or 1.2 s, which runs past the end of the one-second
  // file.
  for (int i = 0; i < 120; ++i) ASSERT_TRUE(hardware_->Step());
  std::vector<int16_t> heard;
  for (const auto& cycle : callbacks_.captured) heard.insert(heard.end(), cycle.begin(), cycle.end());
  ASSERT_EQ(120u * 160, heard.size());
  // Takes 12000 frames from 2000 on, leaving out both ends of the tone.
  EXPECT_GT(voice_test::ToneShare(voice_test::Slice(heard, 2000, kRate - 4000), kRate, 1000), 0.9);
  // Starts 400 frames past the file's nominal end, leaving room for the conversion's tail;
  // everything after that must be one unbroken silence.
  const auto after_the_file = voice_test::Slice(heard, kRate + 400, heard.size());
  EXPECT_EQ(after_the_file.size(), voice_test::LongestSilence(after_the_file));
}

TEST_F(AudioUnitTest, SessionPropertiesRoundTripAndTheRouteReachesTheHardware) {
  const uint32_t category = kAudioSessionCategory_PlayAndRecord;
  ASSERT_EQ(noErr, AudioSessionSetProperty(kAudioSessionProperty_AudioCategory, sizeof category, &category));
  const double rate = 8000;
  ASSERT_EQ(noErr, AudioSessionSetProperty(kAudioSessionProperty_PreferredHardwareSampleRate, sizeof rate, &rate));
  SetDuration(0.02f);
  // The size is passed by pointer and must hold the room in the buffer before each call; here that
  // is the four bytes of a `uint32_t`.
  uint32_t size = 4;
  uint32_t got_category = 0;
  ASSERT_EQ(noErr, AudioSessionGetProperty(kAudioSessionProperty_AudioCategory, &size, &got_category));
  EXPECT_EQ(kAudioSessionCategory_PlayAndRecord, got_category);
  double got_rate = 0;
  size = sizeof got_rate;
  ASSERT_EQ(noErr, AudioSessionGetProperty(kAudioSessionProperty_CurrentHardwareSampleRate, &size, &got_rate));
  EXPECT_EQ(8000, got_rate);
  float value = 0;
  size = sizeof value;
  ASSERT_EQ(noErr, AudioSessionGetProperty(kAudioSessionProperty_CurrentHardwareIOBufferDuration, &size, &value));
  EXPECT_FLOAT_EQ(0.02f, value);
  ASSERT_EQ(noErr, AudioSessionGetProperty(kAudioSessionProperty_CurrentHardwareInputLatency, &size, &value));
  EXPECT_FLOAT_EQ(0.012f, value);
  // Two bytes cannot hold the float, so the call must fail with a size error.
  size = 2;
  EXPECT_EQ(kAudioSessionBadPropertySizeError,
            AudioSessionGetProperty(kAudioSessionProperty_CurrentHardwareOutputLatency, &size, &value));

  // No unit exists and the session was never activated here, yet each override reaches the
  // hardware at once. Removing the override brings the receiver back.
  for (auto [route, expected] : {std::pair{kAudioSessionOverrideAudioRoute_Speaker, AudioRoute::kSpeaker},
                                 std::pair{kAudioSessionOverrideAudioRoute_None, AudioRoute::kReceiver}}) {
    ASSERT_EQ(noErr, AudioSessionSetProperty(kAudioSessionProperty_OverrideAudioRoute, sizeof route, &route));
    EXPECT_EQ(expected, hardware_->route());
  }
}

TEST_F(AudioUnitTest, RealTimeHardwareRunsItsOwnCycles) {
  VirtualAudioHardwareConfig config;
  config.real_time = true;
  UseAudioHardware(hardware_ = std::make_shared<VirtualAudioHardware>(config));
  SetDuration(0.005f);
  ASSERT_EQ(noErr, MakeUnit());
  ASSERT_EQ(noErr, AudioSessionSetActive(true));
  ASSERT_EQ(noErr, AudioOutputUnitStart(unit_));
  // A cycle is 80 frames, so 800 frames take ten cycles, about 50 ms. The loop polls for roughly
  // two seconds at least before giving up, which allows for a loaded machine.
  for (int i = 0; i < 400 && hardware_->rendered_frames() < 800; ++i) usleep(5000);
  ASSERT_EQ(noErr, AudioOutputUnitStop(unit_));
  // Read after the stop, so that cycles run between the last poll and the stop are counted.
  const int64_t rendered = hardware_->rendered_frames();
  EXPECT_GE(rendered, 800);
  // Long enough for four more 5 ms cycles, had the hardware gone on running.
  usleep(20000);
  EXPECT_EQ(rendered, hardware_->rendered_frames());  // stopped means no cycle runs
}

TEST_F(AudioUnitTest, OnlyTheVoiceProcessingUnitIsFound) {
  const AudioComponentDescription other{kAudioUnitType_Output, FourCharCode("rioc"), kAudioUnitManufacturer_Apple, 0, 0};
  EXPECT_EQ(nullptr, AudioComponentFindNext(nullptr, &other));
  ASSERT_EQ(noErr, MakeUnit());
  auto format = audio_test::Mono16BitFormat(kRate);
  // The rest of the format stays valid, so the refusal can only come from the sample width.
  format.mBitsPerChannel = 24;
  EXPECT_EQ(kAudioUnitErr_InvalidPropertyValue,
            AudioUnitSetProperty(unit_, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &format, sizeof format));
  EXPECT_EQ(kAudioUnitErr_InvalidProperty, AudioUnitSetProperty(unit_, 9999, kAudioUnitScope_Global, 0, &format, 4));
}

}  // namespace
}  // namespace platform::audio
