// The app's small sounds on the virtual hardware: the key-tone player hands its file to the
// hardware, which records it (from two threads at once, as the dial pad's queue and the in-call
// screen do); a file that cannot be read plays nothing; vibration is recorded.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <thread>

#include "platform/audio/audio_player.h"
#include "platform/audio/system_sound.h"
#include "platform/audio/virtual_audio_hardware.h"
#include "testing/support/peer_process.h"
#include "tests/deps/voiceengine/audio_analysis.h"

namespace platform::audio {
namespace {

class SoundsTest : public testing::Test {
 protected:
  void SetUp() override { UseAudioHardware(hardware_); }
  void TearDown() override { UseAudioHardware(nullptr); }
  testing_support::TempDir dir_{"platform-sounds"};
  std::shared_ptr<VirtualAudioHardware> hardware_ =
      std::make_shared<VirtualAudioHardware>(VirtualAudioHardwareConfig{});
};

TEST_F(SoundsTest, KeyTonesFromTwoThreadsAreAllRecordedWithTheirVolume) {
  const std::string tone = dir_.file("anjian.wav");
  ASSERT_TRUE(voice_test::WriteWav(tone, voice_test::Tone(1400, 8000, 0.05, 16000), 16000));
  AudioPlayer player(tone);
  ASSERT_TRUE(player.ok());
  player.set_volume(0.03f);
  auto press_keys = [&player] {
    for (int i = 0; i < 200; ++i) EXPECT_TRUE(player.play());
  };
  std::thread queue(press_keys);
  press_keys();
  queue.join();
  const auto played = hardware_->played_sounds();
  ASSERT_EQ(400u, played.size());
  for (const auto& sound : played) {
    ASSERT_EQ(tone, sound.name);
    ASSERT_EQ(0.03f, sound.volume);
    ASSERT_EQ(800u, sound.frames);
  }
}

TEST_F(SoundsTest, UnreadableFilePlaysNothing) {
  std::ofstream(dir_.file("not.wav")) << "not a sound";
  for (const std::string& path : {dir_.file("none.wav"), dir_.file("not.wav")}) {
    AudioPlayer player(path);
    EXPECT_FALSE(player.ok()) << path;
    EXPECT_FALSE(player.play()) << path;
  }
  EXPECT_TRUE(hardware_->played_sounds().empty());
}

TEST_F(SoundsTest, VibrationIsRecorded) {
  ResetPlayedSystemSounds();
  AudioServicesPlaySystemSound(kSystemSoundID_Vibrate);
  AudioServicesPlaySystemSound(kSystemSoundID_Vibrate);
  EXPECT_EQ((std::vector<SystemSoundID>{4095, 4095}), PlayedSystemSounds());
  ResetPlayedSystemSounds();
  EXPECT_TRUE(PlayedSystemSounds().empty());
}

}  // namespace
}  // namespace platform::audio
