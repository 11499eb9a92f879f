/*
 * Checks the bandwidth arithmetic that decides which codecs a call may use. A total limit is split
 * into an audio and a video part, each codec gets a figure that includes packet headers, and a
 * codec is kept or dropped by comparing the two. Limits are in kbit/s, while codec bitrates and
 * the figures from codec_bandwidth are in bit/s. The first tests take these steps one by one on a
 * bare CallCore, and the last runs them together over a full codec list.
 */
#include "SipEngine/core/bandwidth.h"

#include "tests/SipEngine/core/codec_test_support.h"

#include <gtest/gtest.h>

using namespace codec_test;

namespace {

// Audio takes its codec's figure, or the whole limit if that is smaller. Video gets the rest less
// 10, and never below 0: 512 with a 24 kbit/s codec leaves 512 - 24 - 10 = 478, while 85 with an
// 80 kbit/s codec would leave -5 and gives 0.
TEST(Bandwidth, SplitOfALimitIntoAudioAndVideoParts) {
  struct Case {
    int limit, audio_codec_bandwidth, audio_part, video_part;
  };
  const Case cases[] = {
      {0, 80, -1, -1},    // unlimited
      {100, 80, 80, 10},  // the video part keeps 10 kbit/s of headroom
      {85, 80, 80, 0},
      {90, 80, 80, 0},
      {91, 80, 80, 1},
      {50, 80, 50, 0},
      {512, 24, 24, 478},
      {-20, 80, -1, -1},  // a negative setting is taken as unlimited
  };
  for (const Case& c : cases) {
    CallCore core{};
    // Has to be set before the limits, because the setters split the total with the audio figure
    // they find at that moment.
    core.audio_codec_bandwidth = c.audio_codec_bandwidth;
    core_set_download_bandwidth(&core, c.limit);
    core_set_upload_bandwidth(&core, c.limit);
    EXPECT_EQ(core.audio_download_limit, c.audio_part) << c.limit;
    EXPECT_EQ(core.video_download_limit, c.video_part) << c.limit;
    EXPECT_EQ(core.audio_upload_limit, c.audio_part) << c.limit;
    EXPECT_EQ(core.video_upload_limit, c.video_part) << c.limit;
  }
}

// The figure is (bitrate / 50 / 8 + 40) bytes, 50 times a second. G729 gives 20 + 40 = 60 bytes,
// or 24000 bit/s. Speex at 15000 bit/s gives 37.5 + 40 = 77.5 bytes, or 31000; rounding down to
// whole bytes would give 30800. Two speex rows share an uplink of 100 and differ only in video,
// which keeps the codec at its own 8000 bit/s.
TEST(Bandwidth, CodecFiguresWithHeadersAt50PacketsASecond) {
  struct Case {
    const char* name;
    int rate, bitrate, upload;
    bool video;
    double bits;
  };
  const Case cases[] = {
      {"PCMU", 8000, 64000, 0, false, 80000},   // 160 + 40 bytes, 50 times a second
      {"G729", 8000, 8000, 0, false, 24000},
      {"G722", 16000, 64000, 0, false, 80000},
      {"speex", 8000, 8000, 0, false, 24000},   // its own bitrate on an unlimited uplink
      {"speex", 8000, 8000, 200, false, 31000}, // 15000 bit/s above 128 kbit/s
      {"speex", 8000, 8000, 100, false, 31000},
      {"speex", 8000, 8000, 100, true, 24000},
      {"speex", 8000, 8000, 32, false, 24000},
      {"speex", 16000, 8000, 200, false, 24000},
  };
  for (const Case& c : cases) {
    CallCore core{};
    core.upload_bandwidth = c.upload;
    core.video_enabled = c.video;
    PayloadType* pt = make_payload(0, c.name, c.rate);
    pt->normal_bitrate = c.bitrate;
    EXPECT_DOUBLE_EQ(codec_bandwidth(&core, pt), c.bits) << c.name << " up " << c.upload;
    payload_type_destroy(pt);
  }
}

TEST(Bandwidth, AudioCodecBandwidthFollowsTheFastestEnabledCodec) {
  CodecCore c;
  core_set_download_bandwidth(&c.core, 100);
  // Computes the audio figure from the enabled codecs and splits the limit again, so a change in
  // the codec list takes effect without setting the bandwidth anew.
  update_audio_bandwidth(&c.core);
  EXPECT_EQ(c.core.audio_codec_bandwidth, 80);
  EXPECT_EQ(c.core.audio_download_limit, 80);
  EXPECT_EQ(c.core.video_download_limit, 10);
  // Leaves G729 as the fastest codec at 24 kbit/s, so the video part grows to 100 - 24 - 10 = 66.
  c.enable_only({18, 101});
  update_audio_bandwidth(&c.core);
  EXPECT_EQ(c.core.audio_codec_bandwidth, 24);
  EXPECT_EQ(c.core.audio_download_limit, 24);
  EXPECT_EQ(c.core.video_download_limit, 66);
}

// Here -1 means unlimited and 0 means no room at all, unlike the bandwidth setters, where 0 is
// unlimited. The limit is inclusive: PCMU needs 80 kbit/s and passes at 80 but not at 79. Opus at
// 100 is refused only while video is enabled.
TEST(Bandwidth, UsableForALimit) {
  struct Case {
    const char* name;
    int type, rate, bitrate, limit;
    bool video_enabled, usable;
    int bitrate_after;
  };
  const Case cases[] = {
      {"PCMU", PAYLOAD_AUDIO_PACKETIZED, 8000, 64000, -1, false, true, 64000},
      {"PCMU", PAYLOAD_AUDIO_PACKETIZED, 8000, 64000, 80, false, true, 64000},
      {"PCMU", PAYLOAD_AUDIO_PACKETIZED, 8000, 64000, 79, false, false, 64000},
      {"PCMU", PAYLOAD_AUDIO_PACKETIZED, 8000, 64000, 0, false, false, 64000},
      {"G722", PAYLOAD_AUDIO_PACKETIZED, 16000, 64000, 100, true, true, 64000},
      {"opus", PAYLOAD_AUDIO_PACKETIZED, 48000, 32000, 100, true, false, 32000},
      {"opus", PAYLOAD_AUDIO_PACKETIZED, 48000, 32000, 100, false, true, 32000},
      {"opus", PAYLOAD_AUDIO_PACKETIZED, 48000, 32000, 200, true, true, 32000},
      {"H264", PAYLOAD_VIDEO, 90000, 128000, 0, true, false, 128000},
      {"H264", PAYLOAD_VIDEO, 90000, 128000, 300, true, true, 300000},
      {"H264", PAYLOAD_VIDEO, 90000, 128000, -1, true, true, 1500000},
      {"t140", PAYLOAD_TEXT, 1000, 0, -1, false, false, 0},
  };
  for (const Case& c : cases) {
    CallCore core{};
    core.video_enabled = c.video_enabled;
    PayloadType* pt = make_payload(0, c.name, c.rate, 1, nullptr, c.type);
    pt->normal_bitrate = c.bitrate;
    EXPECT_EQ(codec_usable_for_bandwidth(&core, pt, c.limit), c.usable) << c.name << " limit " << c.limit;
    // For a usable video codec the check also writes the bitrate: 300 kbit/s becomes 300000 bit/s,
    // and no limit becomes 1500000. Audio codecs and refused ones keep theirs.
    EXPECT_EQ(pt->normal_bitrate, c.bitrate_after) << c.name << " limit " << c.limit;
    payload_type_destroy(pt);
  }
}

TEST(Bandwidth, UsableListTakesTheTighterOfDownloadAndUpload) {
  sdp_test::LogRecorder log;
  CodecCore c;
  core_set_download_bandwidth(&c.core, 100);
  core_set_upload_bandwidth(&c.core, 30);
  // The final 0 means that the call has no limit of its own. The upload limit of 30 is then the
  // tighter one, and G729 fits it with 24 kbit/s while the 80 kbit/s codecs do not.
  bctbx_list_t* usable = usable_codec_list(&c.core, c.core.audio_codecs, 0);
  EXPECT_EQ(list_names(usable), "G729/18,telephone-event/101");
  // The caller owns both the list and the payloads in it, so both are freed.
  bctbx_list_free_with_data(usable, reinterpret_cast<bctbx_list_free_func>(payload_type_destroy));

  // Lifts the upload limit, which leaves the download limit of 100; the call's own 40 is tighter
  // and decides.
  core_set_upload_bandwidth(&c.core, 0);
  usable = usable_codec_list(&c.core, c.core.audio_codecs, 40);  // a call's own limit
  EXPECT_EQ(list_names(usable), "G729/18,telephone-event/101");
  EXPECT_TRUE(log.has(EngineLogMessage, "Codec PCMU/8000 eliminated because of audio bandwidth constraint."));
  // Copies are needed because the usability check can change a payload's bitrate, which must not
  // reach the core's own codecs.
  EXPECT_NE(usable->data, c.table.at(18));  // clones
  bctbx_list_free_with_data(usable, reinterpret_cast<bctbx_list_free_func>(payload_type_destroy));

  // At 100 kbit/s PCMU would fit, so it is missing from the list below only because it is
  // disabled.
  payload_type_unset_flag(c.table.at(0), PAYLOAD_TYPE_ENABLED);
  usable = usable_codec_list(&c.core, c.core.audio_codecs, 0);
  EXPECT_EQ(list_names(usable), "G722/9,PCMA/8,G729/18,telephone-event/101");
  bctbx_list_free_with_data(usable, reinterpret_cast<bctbx_list_free_func>(payload_type_destroy));
}

}  // namespace
