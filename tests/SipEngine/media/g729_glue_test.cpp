// The G.729 glue over bcg729: one 10-byte frame per call each way, short payloads concealed.
#include "SipEngine/media/g729_glue.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/deps/voiceengine/audio_analysis.h"

namespace {

// Encoder and decoder are made anew for each test, since both carry state from frame to frame. The
// ASSERTs on creation keep the init calls from running on a null instance.
class G729Glue : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(WebRtcG729_CreateEnc(&encoder_), 0);
    ASSERT_EQ(WebRtcG729_CreateDec(&decoder_), 0);
    EXPECT_EQ(WebRtcG729_EncoderInit(encoder_, 1), 0);
    EXPECT_EQ(WebRtcG729_DecoderInit(decoder_), 0);
  }
  void TearDown() override {
    EXPECT_EQ(WebRtcG729_FreeEnc(encoder_), 0);
    EXPECT_EQ(WebRtcG729_FreeDec(decoder_), 0);
  }
  G729_encinst_t_* encoder_ = nullptr;
  G729_decinst_t_* decoder_ = nullptr;
};

TEST_F(G729Glue, ToneRoundTripsFrameByFrame) {
  auto tone = voice_test::Tone(500, 8000, 1.0, 8000);
  std::vector<int16_t> decoded;
  // One frame is 80 samples, 10 ms at 8000 Hz, and is coded into 10 bytes, the five 16-bit words
  // of bits. A remainder shorter than a frame is left out.
  for (size_t at = 0; at + 80 <= tone.size(); at += 80) {
    int16_t bits[5] = {};
    ASSERT_EQ(WebRtcG729_Encode(encoder_, tone.data() + at, 80, bits), 10);
    int16_t samples[80];
    int16_t type = 0;
    ASSERT_EQ(WebRtcG729_Decode(decoder_, bits, 10, samples, &type), 80);
    EXPECT_EQ(type, 1);
    decoded.insert(decoded.end(), samples, samples + 80);
  }
  // The first 800 samples, 100 ms, are skipped so that the codec's start does not count.
  EXPECT_GT(voice_test::ToneShare(voice_test::Slice(decoded, 800, decoded.size()), 8000, 500), 0.7);
}

// Silence descriptions (2 bytes) and empty payloads count as lost frames.
TEST_F(G729Glue, ShortPayloadsAreConcealedWithSpeechTypeTwo) {
  // Even 9 bytes, one short of a frame, are concealed, and each call still yields a full 80
  // samples.
  for (int16_t length : {0, 2, 9}) {
    int16_t payload[5] = {0x1234, 0, 0, 0, 0};
    int16_t samples[80];
    int16_t type = 0;
    EXPECT_EQ(WebRtcG729_Decode(decoder_, payload, length, samples, &type), 80) << length;
    EXPECT_EQ(type, 2) << length;
  }
  int16_t samples[80];
  EXPECT_EQ(WebRtcG729_DecodePlc(decoder_, samples, 1), 0);
}

}  // namespace
