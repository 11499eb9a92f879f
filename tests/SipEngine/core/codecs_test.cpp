/*
 * Checks how codec records are sorted into one list per kind, and how the app's text of codec
 * names reorders and enables them. The tests up to the foreign-codec one work on hand-made records
 * or the table of codec_test_support.h; the later ones go through ProvidedCore, which registers
 * two data providers and has the core load its payloads and build its lists from them. Expected
 * lists are written as name/number in list order, so one comparison covers both the choice of
 * records and their order.
 */
#include "SipEngine/core/call_core_domains.h"
#include "SipEngine/core/payload_table.h"
#include "tests/SipEngine/core/codec_test_support.h"

#include <gtest/gtest.h>

using namespace codec_test;

namespace {

TEST(CodecList, BuiltInPreferenceOrderPerKindAllEnabled) {
  // The recorder has to exist before the core, because the lists are built, and the line checked
  // at the end is logged, in the constructor of CodecCore.
  sdp_test::LogRecorder log;
  CodecCore c;
  EXPECT_EQ(list_names(c.core.audio_codecs), "G722/9,PCMU/0,PCMA/8,G729/18,telephone-event/101");
  EXPECT_EQ(list_names(c.core.video_codecs), "H264/99");
  EXPECT_EQ(list_names(c.core.data_codecs), "RUDP/115");
  for (const bctbx_list_t* it = c.core.audio_codecs; it != nullptr; it = it->next)
    EXPECT_TRUE(core_codec_enabled(&c.core, static_cast<PayloadType*>(it->data)));
  EXPECT_TRUE(log.has(EngineLogMessage, "Adding new codec G729/8000 with fmtp "));
}

// Names are placed without regard to case, so pcmu/97 and PCMU/0 share a place and 97 goes first.
// speex and opus both come after every placed name, and there 102 goes before 100.
TEST(CodecList, EqualPlacesPutTheHigherNumberFirstAndRecordsAppearOnce) {
  PayloadTable table;
  table.add(make_payload(97, "pcmu", 16000, 1), 128000);
  table.add(make_payload(100, "opus", 48000, 2), 32000);
  table.add(make_payload(102, "speex", 8000, 1), 8000);
  rtp_profile_set_payload(table.profile, 120, table.at(0));  // one record at two numbers
  bctbx_list_t* list = make_codec_list(table.profile, CODEC_KIND_AUDIO);
  EXPECT_EQ(list_names(list), "G722/9,pcmu/97,PCMU/0,PCMA/8,G729/18,telephone-event/101,speex/102,opus/100");
  bctbx_list_free(list);
  // Takes the second entry away again, so that the table's destructor meets the PCMU record at
  // number 0 only.
  rtp_profile_set_payload(table.profile, 120, nullptr);
}

// A null table gives a null list, and setting codec names on a core without lists succeeds and
// leaves them null.
TEST(CodecList, NoTableGivesEmptyLists) {
  EXPECT_EQ(make_codec_list(nullptr, CODEC_KIND_AUDIO), nullptr);
  CallCore core{};
  EXPECT_EQ(core_set_audio_codecs(&core, "PCMU"), 0);  // before any codec is loaded
  EXPECT_EQ(core.audio_codecs, nullptr);
}

// All records here have number 0 and the same rate, so the name alone decides. Each neighbouring
// pair is compared both ways: swapping the arguments must flip the sign for the sort to be
// consistent.
TEST(CodecList, PreferenceCompareByPlace) {
  const char* const order[] = {"iSAC", "iLBC", "gsm", "G722", "pcmu", "PCMA", "G729", "L16", "CN", "telephone-event",
                               "opus"};
  // Stops one short of the end because each round also reads order[i + 1]: eleven names give ten
  // pairs.
  for (size_t i = 0; i + 1 < std::size(order); i++) {
    PayloadType* a = make_payload(0, order[i], 8000);
    PayloadType* b = make_payload(0, order[i + 1], 8000);
    EXPECT_EQ(codec_preference_compare(a, b), -1) << order[i];
    EXPECT_EQ(codec_preference_compare(b, a), 1) << order[i];
    EXPECT_EQ(codec_preference_compare(a, a), 0) << order[i];
    payload_type_destroy(a);
    payload_type_destroy(b);
  }
}

// The foreign record has the name of a listed codec and its enabled flag set, yet the answer is
// false: what counts is that the record itself is in a list, not that its name is.
TEST(CodecList, EnabledQueryOfAForeignCodecIsAnError) {
  sdp_test::LogRecorder log;
  CodecCore c;
  PayloadType* foreign = make_payload(0, "PCMU", 8000);
  payload_type_set_flag(foreign, PAYLOAD_TYPE_ENABLED);
  EXPECT_FALSE(core_codec_enabled(&c.core, foreign));
  EXPECT_TRUE(log.has(EngineLogError,
                      "Getting enablement status of codec not in audio or video list of PayloadType !"));
  payload_type_destroy(foreign);
  // The H264 record is listed, so here the false comes from its cleared flag.
  payload_type_unset_flag(c.table.at(99), PAYLOAD_TYPE_ENABLED);
  EXPECT_FALSE(core_codec_enabled(&c.core, c.table.at(99)));
}

}  // namespace

namespace {

// One row of the provider's table; the order of the fields is the order of the initialisers below.
struct Codec {
  const char* name;
  int number, rate, channels, bitrate;
};

// What the voice engine's provider lists; CN, L16 and stereo never reach the table.
const Codec VOICE_ENGINE_CODECS[] = {
    {"PCMU", 0, 8000, 1, 64000},  {"PCMA", 8, 8000, 1, 64000},          {"G722", 9, 16000, 1, 64000},
    {"G729", 18, 8000, 1, 8000},  {"telephone-event", 101, 8000, 1, 0}, {"telephone-event", 110, 16000, 1, 0},
    {"CN", 13, 8000, 1, 0},       {"L16", 105, 16000, 1, 256000},       {"opus", 111, 48000, 2, 32000},
};

int audio_count(DataProvider*) { return static_cast<int>(std::size(VOICE_ENGINE_CODECS)); }
// Answers through the out pointers and returns 0 for success. The index must be below the value of
// audio_count, as it goes straight into the table.
int audio_info(DataProvider*, int index, const char** name, int* number, int* rate, int* channels, int* bitrate) {
  const Codec& c = VOICE_ENGINE_CODECS[index];
  *name = c.name;
  *number = c.number;
  *rate = c.rate;
  *channels = c.channels;
  *bitrate = c.bitrate;
  return 0;
}
int video_count(DataProvider*) { return 1; }
// There is one video codec, so the index is ignored; the channel count is left as the caller set
// it.
int video_info(DataProvider*, int, const char** name, int* number, int* rate, int*, int* bitrate) {
  *name = "H264";
  *number = 99;
  *rate = 90000;
  *bitrate = 128000;
  return 0;
}

// The core's lists built from the registered providers, as core_new builds them.
struct ProvidedCore {
  CallCore core{};
  ProvidedCore() {
    // The providers and the result of registering them are static: registration happens once per
    // process, at the first ProvidedCore, and the registered objects must outlive each single
    // core. Later instances only check the stored result.
    static DataProvider audio{audio_count, audio_info, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              MediaAudio, nullptr};
    static DataProvider video{video_count, video_info, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              MediaVideo, nullptr};
    static const bool registered = core_register_data_provider(&audio) == 0 && core_register_data_provider(&video) == 0;
    EXPECT_TRUE(registered);
    // Loading comes first, since the lists are built from the loaded payloads.
    core_load_codecs();
    core_build_codec_lists(&core);
  }
  ~ProvidedCore() {
    // The lists go before the payloads because their nodes point at the payload records.
    core_free_codec_lists(&core);
    core_free_payloads();
  }
  ProvidedCore(const ProvidedCore&) = delete;
  ProvidedCore& operator=(const ProvidedCore&) = delete;
  // One sign per audio codec in list order, plus for enabled and minus for disabled.
  std::string enabled() const {
    std::string names;
    for (const bctbx_list_t* it = core.audio_codecs; it != nullptr; it = it->next)
      names += payload_type_enabled(static_cast<PayloadType*>(it->data)) ? "+" : "-";
    return names;
  }
};

// Nine provided rows leave six audio records. The two telephone-event records share a place, so
// 110 stands before 101.
TEST(CoreCodecs, BuiltFromTheProvidersWithTheAudioBandwidth) {
  ProvidedCore c;
  EXPECT_EQ(list_names(c.core.audio_codecs), "G722/9,PCMU/0,PCMA/8,G729/18,telephone-event/110,telephone-event/101");
  EXPECT_EQ(list_names(c.core.video_codecs), "H264/99");
  EXPECT_EQ(c.core.audio_codec_bandwidth, 80);
}

TEST(CoreCodecs, TheAppsCodecTextEnablesInItsOrder) {
  sdp_test::LogRecorder log;
  ProvidedCore c;
  EXPECT_EQ(core_set_audio_codecs(&c.core, "G729,iLBC,GSM,PCMU,PCMA,G722,telephone-event"), 0);
  // No iLBC or GSM record: those names are skipped. The lower telephone-event number is the named one.
  EXPECT_EQ(list_names(c.core.audio_codecs), "G729/18,PCMU/0,PCMA/8,G722/9,telephone-event/101,telephone-event/110");
  // The five named records are enabled; telephone-event/110 was not named, so it moves to the end
  // and is disabled.
  EXPECT_EQ(c.enabled(), "+++++-");
  EXPECT_TRUE(log.has(EngineLogMessage, "sorted G729"));
}

TEST(CoreCodecs, NamesGivenTwiceOrUnknownChangeNothingMore) {
  ProvidedCore c;
  // The empty name, the repeated PCMA and the unknown speex are passed over without an error. PCMA
  // and PCMU move to the front as named, and the other four keep their order behind them,
  // disabled.
  EXPECT_EQ(core_set_audio_codecs(&c.core, "pcma,,PCMA,speex,pcmu"), 0);
  EXPECT_EQ(list_names(c.core.audio_codecs), "PCMA/8,PCMU/0,G722/9,G729/18,telephone-event/110,telephone-event/101");
  EXPECT_EQ(c.enabled(), "++----");
  EXPECT_EQ(core_set_audio_codecs(&c.core, nullptr), -1);
  EXPECT_EQ(core_set_video_codecs(&c.core, ""), 0);
  EXPECT_FALSE(core_codec_enabled(&c.core, static_cast<PayloadType*>(c.core.video_codecs->data)));
  // The lower-case name finds the H264 record and enables it again.
  EXPECT_EQ(core_set_video_codecs(&c.core, "h264"), 0);
  EXPECT_TRUE(core_codec_enabled(&c.core, static_cast<PayloadType*>(c.core.video_codecs->data)));
}

}  // namespace
