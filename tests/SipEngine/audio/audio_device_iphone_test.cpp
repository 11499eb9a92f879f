// AudioDeviceIPhone over the stepped virtual hardware, with the engine's buffer and a transport
// that records what the device hands over and plays a counter.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "SipEngine/audio/audio_device_iphone.h"
#include "SipEngine/audio/shared_audio_sample_rate.h"
#include "deps/voiceengine/include/audio_device_buffer.h"
#include "platform/audio/audio_session.h"
#include "platform/audio/virtual_audio_hardware.h"
#include "testing/support/peer_process.h"
#include "tests/SipEngine/audio/log_capture.h"
#include "tests/deps/voiceengine/audio_analysis.h"

namespace webrtc {
namespace {

using platform::audio::VirtualAudioHardware;
using platform::audio::VirtualAudioHardwareConfig;

// Runs the audio device on virtual hardware that moves one cycle at a time, so each test can state
// exactly which samples, requests and time stamps a cycle produces. Captured ramp samples travel
// from the hardware through the device and its buffer to RecordingTransport; playout runs the
// other way, with the transport handing out a counter that ends in a render file. Hardware and
// sample rate have to be in place before a direction starts, and the device must be destroyed
// before the rendered file is read. The last test lets the hardware run freely to set stopping
// against rendering.
struct Chunk {
  std::vector<int16_t> samples;
  uint32_t rate;
  uint32_t total_delay_ms;
};

// Plays the engine's part behind the buffer. The device's threads call it while the test reads, so
// each access takes the lock, and readers get copies.
class RecordingTransport : public AudioTransport {
 public:
  int32_t RecordedDataIsAvailable(const int16_t* samples, uint32_t nSamples, uint8_t, uint32_t samplesPerSec,
                                  uint32_t totalDelayMS, int32_t) override {
    std::lock_guard lock(mutex_);
    // The samples are copied because the caller's memory is only lent for the length of the call.
    chunks_.push_back({std::vector<int16_t>(samples, samples + nSamples), samplesPerSec, totalDelayMS});
    return 0;
  }
  int32_t NeedMorePlayData(uint32_t nSamples, uint8_t, uint32_t, int16_t* audioSamples,
                           uint32_t& nSamplesOut) override {
    std::lock_guard lock(mutex_);
    requests_.push_back(nSamples);
    // The counter starts at 1, so early played samples are never zero and silence in the render
    // file stands out. It also makes a lost or repeated sample visible.
    for (uint32_t i = 0; i < nSamples; ++i) audioSamples[i] = next_sample_++;
    // Claims fewer samples than were asked for, although the whole buffer has been filled.
    nSamplesOut = short_by_ > 0 ? nSamples - short_by_ : nSamples;
    return 0;
  }

  std::vector<Chunk> WaitForChunks(size_t count) {
    // Polls for up to 500 times 2 ms, about one second, then returns whatever has arrived, so
    // callers still check the count. The lock is not held here, because chunks() takes it and the
    // mutex cannot be locked twice by one thread.
    for (int i = 0; i < 500 && chunks().size() < count; ++i) usleep(2000);
    return chunks();
  }
  std::vector<Chunk> chunks() {
    std::lock_guard lock(mutex_);
    return chunks_;
  }
  std::vector<uint32_t> TakeRequests() {
    std::lock_guard lock(mutex_);
    // Empties the list while reading it, so the next call shows only the requests of the steps in
    // between.
    return std::exchange(requests_, {});
  }
  void set_short_by(uint32_t samples) {
    std::lock_guard lock(mutex_);
    short_by_ = samples;
  }

 private:
  std::mutex mutex_;  // guards everything below
  std::vector<Chunk> chunks_;
  std::vector<uint32_t> requests_;
  int16_t next_sample_ = 1;
  uint32_t short_by_ = 0;
};


class AudioDeviceIPhoneTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::audio::AudioSessionReset();
    SetSharedAudioSampleRate(16000);
    std::vector<int16_t> ramp(16000);
    // One second of samples from 0 to 15999, each different, so a gap, a repeat or a wrong order
    // in the capture shows up.
    std::iota(ramp.begin(), ramp.end(), int16_t{0});
    ASSERT_TRUE(voice_test::WriteWav(dir_.file("in.wav"), ramp, 16000));
    VirtualAudioHardwareConfig config;
    config.capture_wav = dir_.file("in.wav");
    config.render_wav = dir_.file("out.wav");
    UseHardware(config);
    buffer_.RegisterAudioCallback(&transport_);
    device_ = std::make_unique<AudioDeviceIPhone>(7);
    device_->AttachAudioBuffer(&buffer_);
    ASSERT_EQ(0, device_->Init());
  }
  void TearDown() override {
    // The device goes first, while the hardware it uses is still installed.
    device_.reset();
    platform::audio::UseAudioHardware(nullptr);
    SetSharedAudioSampleRate(16000);
  }

  // Replaces the hardware from SetUp. Tests call it before starting either direction, so that the
  // unit opens on the new one.
  void UseHardware(const VirtualAudioHardwareConfig& config) {
    hardware_ = std::make_shared<VirtualAudioHardware>(config);
    platform::audio::UseAudioHardware(hardware_);
  }
  void StartPlayout() {
    ASSERT_EQ(0, device_->InitPlayout());
    ASSERT_EQ(0, device_->StartPlayout());
  }
  void StartRecording() {
    ASSERT_EQ(0, device_->InitRecording());
    ASSERT_EQ(0, device_->StartRecording());
  }
  void Step(int cycles) {
    // Each step is one hardware cycle, 240 frames or 15 ms at 16 kHz. A failed ASSERT leaves only
    // this helper, not the test that called it.
    for (int i = 0; i < cycles; ++i) ASSERT_TRUE(hardware_->Step());
  }
  std::vector<int16_t> Rendered() {
    // After this device_ is null, so a test can call Rendered() only once it has finished with the
    // device.
    device_.reset();  // closes the render file
    return voice_test::ReadWav(dir_.file("out.wav"));
  }

  testing_support::TempDir dir_{"audio-device-iphone"};
  std::shared_ptr<VirtualAudioHardware> hardware_;
  AudioDeviceBuffer buffer_;
  RecordingTransport transport_;
  // Declared last and therefore destroyed first, before the buffer and transport it works with.
  std::unique_ptr<AudioDeviceIPhone> device_;
};

TEST_F(AudioDeviceIPhoneTest, CaptureReachesTheEngineInTenMillisecondChunksWithTheDelays) {
  StartRecording();
  Step(4);  // 4 x 15 ms
  // The chunks arrive from another thread, so the test has to wait: 4 cycles of 240 frames make
  // 960 samples, or 6 chunks of 160.
  const auto chunks = transport_.WaitForChunks(6);
  ASSERT_EQ(6u, chunks.size());
  std::vector<int16_t> joined;
  for (const auto& chunk : chunks) {
    EXPECT_EQ(160u, chunk.samples.size());
    EXPECT_EQ(16000u, chunk.rate);
    EXPECT_EQ(12u + 24u, chunk.total_delay_ms);  // the hardware's input and output latencies
    joined.insert(joined.end(), chunk.samples.begin(), chunk.samples.end());
  }
  std::vector<int16_t> expected(960);
  std::iota(expected.begin(), expected.end(), int16_t{0});
  // The joined chunks must equal the ramp from 0 to 959, so not even the first sample is lost.
  EXPECT_EQ(expected, joined);
  uint16_t delay = 0;
  EXPECT_EQ(0, device_->RecordingDelay(delay));
  // RecordingDelay reports the input latency alone; the 36 seen with each chunk is the sum of both
  // directions.
  EXPECT_EQ(12, delay);
}

TEST_F(AudioDeviceIPhoneTest, RenderPullsTenMillisecondChunksOnDemand) {
  StartPlayout();
  // A cycle needs 240 samples but pulls come in 160s. The first cycle pulls 320 and keeps 80; the
  // second needs just one more pull, 80 + 160 = 240; the third starts empty and pulls twice again.
  const std::vector<std::vector<uint32_t>> expected_pulls = {{160, 160}, {160}, {160, 160}};
  for (const auto& pulls : expected_pulls) {
    Step(1);  // 240 frames: 480 bytes
    EXPECT_EQ(pulls, transport_.TakeRequests());
  }
  uint16_t delay = 0;
  EXPECT_EQ(0, device_->PlayoutDelay(delay));
  EXPECT_EQ(35, delay);  // 240 x 16 / 128 + 5
  AudioDeviceModule::BufferType type{};
  EXPECT_EQ(0, device_->PlayoutBuffer(type, delay));
  EXPECT_EQ(AudioDeviceModule::kAdaptiveBufferSize, type);
  EXPECT_EQ(35, delay);
  const auto rendered = Rendered();
  ASSERT_EQ(720u, rendered.size());
  // Three cycles render samples 1 to 720 of the counter without a break, across the borders of
  // pulls and cycles alike.
  for (size_t i = 0; i < rendered.size(); ++i) ASSERT_EQ(static_cast<int16_t>(i + 1), rendered[i]) << i;
}

TEST_F(AudioDeviceIPhoneTest, FewerPlayoutSamplesThanAskedPlaySilence) {
  StartPlayout();
  // A request for 160 is now answered with 100.
  transport_.set_short_by(60);
  Step(1);
  EXPECT_EQ(std::vector<uint32_t>{160}, transport_.TakeRequests());  // the cycle gives up at once
  transport_.set_short_by(0);
  Step(1);
  const auto rendered = Rendered();
  ASSERT_EQ(480u, rendered.size());
  EXPECT_EQ(0u, voice_test::LongestSilence(voice_test::Slice(rendered, 240, 240)));
  // The short cycle is silent over all its 240 frames, while the one after it holds no zero at
  // all, so a single short answer costs one cycle.
  EXPECT_EQ(240u, voice_test::LongestSilence(voice_test::Slice(rendered, 0, 240)));
}

struct DurationCase {
  int rate;
  float duration;
  uint32_t frames;
};

class BufferDurationTest : public AudioDeviceIPhoneTest, public testing::WithParamInterface<DurationCase> {};

TEST_P(BufferDurationTest, PreferredDurationFollowsTheSharedRate) {
  VirtualAudioHardwareConfig silent;  // the ramp file is at 16 kHz
  UseHardware(silent);
  // Set before playout starts, since the preferred duration and the buffer's rates are derived
  // from it.
  SetSharedAudioSampleRate(GetParam().rate);
  StartPlayout();
  float duration = 0;
  uint32_t size = sizeof duration;
  ASSERT_EQ(noErr, AudioSessionGetProperty(kAudioSessionProperty_PreferredHardwareIOBufferDuration, &size, &duration));
  EXPECT_FLOAT_EQ(GetParam().duration, duration);
  EXPECT_EQ(GetParam().frames, hardware_->frames_per_cycle());
  EXPECT_EQ(GetParam().rate, buffer_.PlayoutSampleRate());
  EXPECT_EQ(GetParam().rate, buffer_.RecordingSampleRate());
  Step(1);
  // Ten milliseconds in whole samples, rounded down: 22050 gives 220 and 11025 gives 110.
  EXPECT_EQ(static_cast<uint32_t>(GetParam().rate / 100), transport_.TakeRequests().at(0));
}

// Frames are rate times duration, rounded up where they do not come out even: 16000 x 0.015 = 240,
// but 11025 x 0.02 = 220.5 becomes 221.
INSTANTIATE_TEST_SUITE_P(Rates, BufferDurationTest,
                         testing::Values(DurationCase{16000, 0.015f, 240}, DurationCase{22050, 0.02f, 441},
                                         DurationCase{11025, 0.02f, 221}, DurationCase{8000, 0.015f, 120}));

TEST_F(AudioDeviceIPhoneTest, RenderTimeStampGrowsByAQuarterOfTheFramesAndRelatchesOnStart) {
  StartPlayout();
  StartRecording();
  Step(3);
  ASSERT_EQ(0, device_->StopRecording());
  Step(1);  // rendered but not kept: the time stamp stays
  StartRecording();
  Step(2);
  // The stamp grows by 60 for each kept cycle of 240 frames: 0, 60, 120. The cycle after the stop
  // still reads at 180 but adds nothing. The restart then takes over the hardware's own count, 4
  // cycles x 240 = 960, and goes on from there by 60.
  EXPECT_EQ((std::vector<double>{0, 60, 120, 180, 960, 1020}), hardware_->input_read_times());
}

struct StopOrder {
  const char* name;
  bool playout_first;
};

class StopOrderTest : public AudioDeviceIPhoneTest, public testing::WithParamInterface<StopOrder> {};

// Both directions share one audio unit and one session. Stopping the first ends only its own
// initialised state; the unit and session go down with the second, whichever order is used.
TEST_P(StopOrderTest, TheUnitLastsUntilBothDirectionsStop) {
  StartPlayout();
  StartRecording();
  ASSERT_TRUE(platform::audio::AudioSessionIsActive());
  const bool playout_first = GetParam().playout_first;
  ASSERT_EQ(0, playout_first ? device_->StopPlayout() : device_->StopRecording());
  EXPECT_TRUE(hardware_->started());
  EXPECT_TRUE(platform::audio::AudioSessionIsActive());
  EXPECT_EQ(!playout_first, device_->PlayoutIsInitialized());
  EXPECT_EQ(playout_first, device_->RecordingIsInitialized());
  // Stopping a direction that is already down succeeds and does not disturb the one still running.
  EXPECT_EQ(0, playout_first ? device_->StopPlayout() : device_->StopRecording());  // no longer initialised
  ASSERT_EQ(0, playout_first ? device_->StopRecording() : device_->StopPlayout());
  EXPECT_FALSE(hardware_->started());
  EXPECT_FALSE(platform::audio::AudioSessionIsActive());
  EXPECT_FALSE(device_->Playing());
  EXPECT_FALSE(device_->Recording());
}

INSTANTIATE_TEST_SUITE_P(Orders, StopOrderTest,
                         testing::Values(StopOrder{"PlayoutFirst", true}, StopOrder{"RecordingFirst", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioDeviceIPhoneTest, StoppedPlayoutLeavesNothingQueuedForItsRestart) {
  // Recording keeps the unit running across the playout stop, so it is the stop itself that has to
  // empty the queue.
  StartRecording();
  StartPlayout();
  Step(1);  // leaves 160 bytes queued
  transport_.TakeRequests();
  ASSERT_EQ(0, device_->StopPlayout());
  StartPlayout();
  Step(1);
  // With the 80 old samples still queued, one pull of 160 would have been enough for 240 frames;
  // two pulls prove that the queue was empty.
  EXPECT_EQ((std::vector<uint32_t>{160, 160}), transport_.TakeRequests());
}

TEST_F(AudioDeviceIPhoneTest, InterruptionStopsTheUnitAndTheRecordThreadStartsItAgain) {
  StartPlayout();
  StartRecording();
  platform::audio::AudioSessionPostInterruption(kAudioSessionBeginInterruption);
  // The unit is already stopped when the call that posts the interruption returns, so no waiting
  // is needed here.
  EXPECT_FALSE(hardware_->started());
  platform::audio::AudioSessionPostInterruption(kAudioSessionEndInterruption);
  EXPECT_TRUE(platform::audio::AudioSessionIsActive());
  // The end of the interruption brings back the session at once but the unit only later, from the
  // record thread; hence the polling, up to 2500 times 2 ms or five seconds.
  for (int i = 0; i < 2500 && !hardware_->started(); ++i) usleep(2000);
  EXPECT_TRUE(hardware_->started());
  Step(1);
  // A chunk after the restart shows that capture really flows again, not just that the unit counts
  // as started.
  EXPECT_FALSE(transport_.WaitForChunks(1).empty());
}

TEST_F(AudioDeviceIPhoneTest, LoudspeakerRouteReachesTheSessionAndStays) {
  // Set before the unit exists, to check that opening it does not put the route back to the
  // receiver.
  ASSERT_EQ(0, device_->SetLoudspeakerStatus(true));
  StartPlayout();
  EXPECT_EQ(platform::audio::AudioRoute::kSpeaker, hardware_->route());
  uint32_t route = 0;
  uint32_t size = sizeof route;
  ASSERT_EQ(noErr, AudioSessionGetProperty(kAudioSessionProperty_OverrideAudioRoute, &size, &route));
  EXPECT_EQ(kAudioSessionOverrideAudioRoute_Speaker, route);
  bool on = false;
  EXPECT_EQ(0, device_->GetLoudspeakerStatus(on));
  EXPECT_TRUE(on);
  // This time the switch is made with playout running, and the route follows without a restart.
  ASSERT_EQ(0, device_->SetLoudspeakerStatus(false));
  EXPECT_EQ(platform::audio::AudioRoute::kReceiver, hardware_->route());
  EXPECT_EQ(0, device_->GetLoudspeakerStatus(on));
  EXPECT_FALSE(on);
}

TEST_F(AudioDeviceIPhoneTest, UnsupportedControlsAnswerAsTheDeviceAlwaysHas) {
  EXPECT_EQ(-1, device_->SetStereoPlayout(true));
  EXPECT_EQ(0, device_->SetStereoPlayout(false));
  EXPECT_EQ(-1, device_->SetStereoRecording(true));
  EXPECT_EQ(0, device_->SetStereoRecording(false));
  // Filled with text so that the empty strings below prove that the call for device 0 cleared
  // them.
  char name[kAdmMaxDeviceNameSize] = "x";
  char guid[kAdmMaxGuidSize] = "y";
  EXPECT_EQ(-1, device_->PlayoutDeviceName(1, name, guid));
  EXPECT_EQ(0, device_->RecordingDeviceName(0, name, guid));
  EXPECT_STREQ("", name);
  EXPECT_STREQ("", guid);
  EXPECT_EQ(1, device_->PlayoutDevices());
  EXPECT_EQ(0, device_->SetPlayoutDevice(0));
  // Devices are chosen by index, and 0 is the one there is; choosing by the default-device
  // constant is refused.
  EXPECT_EQ(-1, device_->SetPlayoutDevice(AudioDeviceModule::kDefaultDevice));
  uint32_t volume = 0;
  EXPECT_EQ(-1, device_->SetSpeakerVolume(1));
  EXPECT_EQ(-1, device_->MicrophoneVolume(volume));
  // Starts as true, so the false below must have been written by the call.
  bool available = true;
  EXPECT_EQ(0, device_->SpeakerVolumeIsAvailable(available));
  EXPECT_FALSE(available);
  EXPECT_EQ(-1, device_->StartPlayout());  // not initialised
  ASSERT_EQ(0, device_->InitRecording());
  EXPECT_EQ(-1, device_->StopRecording());  // initialised, not recording
  StartPlayout();
  // Once playout runs, neither another InitPlayout nor a change of device is accepted.
  EXPECT_EQ(-1, device_->InitPlayout());
  EXPECT_EQ(-1, device_->SetPlayoutDevice(0));
  AudioDeviceModule::AudioLayer layer = AudioDeviceModule::kDummyAudio;
  EXPECT_EQ(0, device_->ActiveAudioLayer(layer));
  EXPECT_EQ(AudioDeviceModule::kPlatformDefaultAudio, layer);
}

TEST_F(AudioDeviceIPhoneTest, HardwareThatCannotOpenMakesTheStartFailAndSaysWhy) {
  VirtualAudioHardwareConfig broken;
  broken.capture_wav = dir_.file("missing.wav");
  UseHardware(broken);
  // Initialising succeeds even with a missing capture file, because the unit is opened only by
  // StartRecording.
  EXPECT_EQ(0, device_->InitRecording());
  std::vector<std::string> log;
  {
    // Captures the log for this one call, so the last line can only come from the failed start.
    audio_test::LogCapture capture;
    EXPECT_EQ(-1, device_->StartRecording());
    log = capture.lines();
  }
  EXPECT_FALSE(device_->Recording());
  // A failed start must not leave the session active, or the process would hold it without a
  // running unit.
  EXPECT_FALSE(platform::audio::AudioSessionIsActive());
  ASSERT_FALSE(log.empty());
  EXPECT_NE(std::string::npos, log.back().find("did not initialise")) << log.back();
  EXPECT_NE(std::string::npos, log.back().find("missing.wav")) << log.back();
}

TEST_F(AudioDeviceIPhoneTest, TerminateStopsAUnitStillRunning) {
  StartPlayout();
  ASSERT_EQ(0, device_->Terminate());
  EXPECT_FALSE(hardware_->started());
  EXPECT_FALSE(device_->Initialized());
  // Terminate without a StopPlayout still leaves the device fit for another Init.
  EXPECT_EQ(0, device_->Init());
}

// Run under ThreadSanitizer: the render callback and the stop that empties the playout queue.
TEST_F(AudioDeviceIPhoneTest, PlayoutStopsAndStartsWhileTheHardwareRunsItsOwnCycles) {
  VirtualAudioHardwareConfig real_time;
  real_time.real_time = true;
  UseHardware(real_time);
  SetSharedAudioSampleRate(8000);  // 15 ms cycles of 120 frames
  // Recording goes first and is never stopped, so the unit keeps rendering while playout is
  // switched off and on; otherwise each stop would halt the hardware and the two threads would
  // never meet.
  StartRecording();
  StartPlayout();
  // Forty rounds of about 4 ms span some ten cycles of 15 ms, so the stops fall at varying points
  // of a cycle.
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(0, device_->StopPlayout());
    usleep(1000);
    StartPlayout();
    usleep(3000);
  }
  EXPECT_GT(hardware_->rendered_frames(), 0);
  EXPECT_FALSE(transport_.WaitForChunks(1).empty());
}

}  // namespace
}  // namespace webrtc
