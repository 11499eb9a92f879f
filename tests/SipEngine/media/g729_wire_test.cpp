// The G.729 stream a media engine sends, read back by an independent decoder (ffmpeg's), exactly
// as the payloads went on the wire.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "testing/support/peer_process.h"
#include "tests/SipEngine/media/media_pair.h"
#include "tests/deps/voiceengine/audio_analysis.h"

namespace {

using media_test::Bytes;
using media_test::kRtpHeader;
using media_test::MediaPair;

constexpr int kRate = 16000;
constexpr double kToneA = 600;

class MediaEngineTest : public testing::Test {
 protected:
  webrtc::VirtualAudioDeviceConfig Side(const std::string& name) {
    webrtc::VirtualAudioDeviceConfig config;
    config.capture_wav = media_test::WriteToneWav(dir_.file("tone_" + name + ".wav"), kToneA, 20);
    return config;
  }
  testing_support::TempDir dir_{"media-g729-wire"};
};

// Payload type 18 is the static RTP number of G.729. The payloads are joined without their RTP
// headers into a raw stream, so ffmpeg sees the same bytes as a receiver, and an error shared by
// our own encoder and decoder cannot hide.
TEST_F(MediaEngineTest, G729OnTheWireDecodesToTheToneInAnIndependentDecoder) {
  std::vector<Bytes> sent;
  {
    // The pair lives only in this block; the sent packets are copied out before the engines shut
    // down.
    MediaPair pair(Side("a"), Side("b"));
    ASSERT_TRUE(pair.initialised());
    ASSERT_EQ(pair.Connect(18), 0);
    pair.Step(300);
    sent = pair.to_b.SentRtp();
  }
  std::ofstream stream(dir_.file("wire.g729"), std::ios::binary);
  size_t frames = 0;
  for (const Bytes& packet : sent) {
    if (media_test::PayloadType(packet) != 18) continue;
    ASSERT_EQ(packet.size() - kRtpHeader, 20u);  // two 10-byte frames per 20 ms
    stream.write(reinterpret_cast<const char*>(packet.data() + kRtpHeader), 20);
    frames += 2;
  }
  stream.close();
  // 200 frames of 10 ms are two seconds of speech, enough to leave a stretch for the tone check
  // after the skipped start.
  ASSERT_GT(frames, 200u);
  ASSERT_EQ(testing_support::run_to_completion({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "g729",
                                                "-i", dir_.file("wire.g729"), "-ar", "16000", dir_.file("ffmpeg.wav")},
                                               dir_.file("ffmpeg.log"), 20000),
            0);
  const auto decoded = voice_test::ReadWav(dir_.file("ffmpeg.wav"));
  // A frame is 80 samples at 8000 Hz, or 160 after ffmpeg resamples to 16000. For 400 frames that
  // is 64000 samples, and at least nine tenths, 57600, must come out.
  EXPECT_GT(decoded.size(), frames * 80 * 2 * 9 / 10);
  EXPECT_GT(voice_test::ToneShare(voice_test::Slice(decoded, kRate / 2, decoded.size()), kRate, kToneA), 0.6);
}

}  // namespace
