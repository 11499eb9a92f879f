/*
 * Checks how make_stream_profile turns a negotiated stream into an RTP profile, and which
 * telephone-event numbers stream_telephone_events reads from a negotiation result. The profile
 * tests build a description by hand through Negotiated, pass one of its streams with a CallCore to
 * make_stream_profile, then look payloads up by number and destroy the profile themselves. The
 * last test runs a real offer and answer exchange instead, because the two event numbers depend on
 * which side offered. Bandwidths here are in kbit/s, while payload bitrates are in bit/s.
 */
#include "SipEngine/core/stream_profile.h"

#include "SipEngine/core/bandwidth.h"
#include "SipEngine/sal/offer_answer.h"
#include "tests/SipEngine/core/codec_test_support.h"

#include <gtest/gtest.h>

using namespace codec_test;
using sdp_test::add_payload;
using sdp_test::add_stream;

namespace {

// Owns one reference to a description and drops it on destruction. Keep it as a local and do not
// copy it, since a copy would drop the same reference twice. Streams returned by stream() are for
// use only while it lives.
struct Negotiated {
  MediaDescription* md = sdp_test::make_description("203.0.113.9");
  ~Negotiated() { media_description_unref(md); }
  StreamDescription& stream(int type, std::initializer_list<PayloadType*> payloads) {
    StreamDescription& s = add_stream(md, MEDIA_PROTO_RTP_AVP, type, "203.0.113.9", 4000);
    for (PayloadType* pt : payloads) add_payload(s, pt);
    return s;
  }
};

// The bitrate is set after creation so that a test can tell a value kept from the payload from one
// written by make_stream_profile.
PayloadType* audio(int number, const char* name, int bitrate) {
  PayloadType* pt = make_payload(number, name, 8000);
  pt->normal_bitrate = bitrate;
  return pt;
}

TEST(StreamProfile, BitrateFromTheTighterOfPeerAndUplink) {
  struct Case {
    const char* name;
    int stream_bandwidth, session_bandwidth, upload;
    int bitrate;
  };
  // A bandwidth of 0 means no limit is given. In the third row the uplink's 24 is below the
  // stream's 50, so the payload gets 24000. In the last row nothing limits the stream, and audio
  // gets -1 in place of the 8000 set on G729.
  const Case cases[] = {
      {"the stream's b=AS", 50, 0, 0, 50000},
      {"the session's b=AS without the stream's", 0, 70, 0, 70000},
      {"our uplink when tighter", 50, 0, 30, 24000},  // upload 30 gives an audio part of 24 with G729
      {"neither: unlimited", 0, 0, 0, -1},
  };
  for (const Case& c : cases) {
    CallCore core{};
    core_set_upload_bandwidth(&core, c.upload);
    Negotiated n;
    n.md->bandwidth = c.session_bandwidth;
    StreamDescription& s = n.stream(STREAM_AUDIO, {audio(18, "G729", 8000), audio(101, "telephone-event", 0)});
    s.bandwidth = c.stream_bandwidth;
    // Starts at a value that is neither a payload number nor the -1 reported for an empty stream,
    // so an output left unwritten fails the check.
    int number = -2;
    RtpProfile* profile = make_stream_profile(&core, n.md, &s, &number);
    EXPECT_EQ(number, 18) << c.name;
    EXPECT_STREQ(rtp_profile_get_name(profile), "Call profile");
    EXPECT_EQ(core.audio_codec_bandwidth, 24) << c.name;  // set from the codec in use
    EXPECT_EQ(rtp_profile_get_payload(profile, 18)->normal_bitrate, c.bitrate) << c.name;
    // The limit goes to each payload of the stream, telephone-event included, although its own
    // bitrate was 0.
    EXPECT_EQ(rtp_profile_get_payload(profile, 101)->normal_bitrate, c.bitrate) << c.name;
    rtp_profile_destroy(profile);
  }
}

TEST(StreamProfile, VideoLeavesTheAudioShareOfTheSessionAndKeepsItsBitrateWhenUnlimited) {
  CallCore core{};
  core.audio_codec_bandwidth = 80;
  Negotiated n;
  // The session's 500 is shared with audio: taking off the 80 held in audio_codec_bandwidth leaves
  // 420, hence 420000 below.
  n.md->bandwidth = 500;
  StreamDescription& video = n.stream(STREAM_VIDEO, {make_payload(99, "H264", 90000, 0, nullptr, PAYLOAD_VIDEO)});
  static_cast<PayloadType*>(video.payloads->data)->normal_bitrate = 256000;
  int number = -1;
  RtpProfile* profile = make_stream_profile(&core, n.md, &video, &number);
  EXPECT_EQ(rtp_profile_get_payload(profile, 99)->normal_bitrate, 420000);
  rtp_profile_destroy(profile);
  // With the session limit gone, video keeps its payload's own bitrate, where audio would get -1.
  // Reading 256000 here also shows that the first call wrote its 420000 to the profile's payload
  // and not to the stream's, which is used again.
  n.md->bandwidth = 0;
  profile = make_stream_profile(&core, n.md, &video, &number);
  EXPECT_EQ(rtp_profile_get_payload(profile, 99)->normal_bitrate, 256000);
  rtp_profile_destroy(profile);
}

TEST(StreamProfile, PtimeGoesToTheSendFmtpAndADuplicateNumberIsRefused) {
  sdp_test::LogRecorder log;
  CallCore core{};
  Negotiated n;
  // Both payloads claim number 0. The first one, PCMU, must keep the place, and the second is
  // dropped with a warning while the profile is still built.
  StreamDescription& s = n.stream(STREAM_AUDIO, {audio(0, "PCMU", 64000), audio(0, "PCMA", 64000)});
  s.ptime = 20;
  int number = -1;
  RtpProfile* profile = make_stream_profile(&core, n.md, &s, &number);
  const PayloadType* pcmu = rtp_profile_get_payload(profile, 0);
  EXPECT_STREQ(pcmu->mime_type, "PCMU");
  EXPECT_STREQ(pcmu->send_fmtp, "ptime=20");
  EXPECT_TRUE(log.has(EngineLogWarning, "A payload type with number 0 already exists in profile !"));
  rtp_profile_destroy(profile);
}

TEST(StreamProfile, NoPayloadGivesMinusOne) {
  CallCore core{};
  Negotiated n;
  StreamDescription& s = n.stream(STREAM_AUDIO, {});
  // Any value but -1 would do as a start: it proves that the call writes the output even when
  // there is no payload to report.
  int number = 5;
  RtpProfile* profile = make_stream_profile(&core, n.md, &s, &number);
  EXPECT_EQ(number, -1);
  rtp_profile_destroy(profile);
}

}  // namespace

// Telephone-event numbers of the negotiated stream, as each side of the exchange gets them.
TEST(StreamTelephoneEvents, TheNumbersEachSideSendsAndReadsEventsUnder) {
  struct Case {
    const char* name;
    bool we_offer;
    int our_number, their_number;  // -1: that side has no telephone-event
    int send, receive;
  };
  // We send events under the number the peer reads and read them under the one we announced, so
  // the two differ only when the peer answers our offer with another number. If either side lacks
  // the codec, both results are -1.
  const Case cases[] = {
      {"we answer the peer's 101 with its number", false, 106, 101, 101, 101},
      {"the peer answers our 106 as 101: we send its number, it sends ours", true, 106, 101, 101, 106},
      {"the peer answers with our own number", true, 106, 106, 106, 106},
      {"the peer has none", false, 106, -1, -1, -1},
      {"we have none", true, -1, 101, -1, -1},
  };
  for (const Case& c : cases) {
    auto side = [](int number) {
      MediaDescription* md = sdp_test::make_description("127.0.0.1");
      StreamDescription& s = add_stream(md, MEDIA_PROTO_RTP_AVP, STREAM_AUDIO, "127.0.0.1", 4000);
      // PCMU is on both sides in each case, so the two descriptions share an audio codec even when
      // one has no telephone-event.
      add_payload(s, make_payload(0, "PCMU", 8000));
      if (number >= 0) add_payload(s, make_payload(number, "telephone-event", 8000));
      return md;
    };
    MediaDescription* ours = side(c.our_number);
    MediaDescription* theirs = side(c.their_number);
    MediaDescription* result = media_description_new();
    if (c.we_offer)
      process_answer(ours, theirs, result);
    else
      make_answer(ours, theirs, result, true);
    // Both start at 0, which no row expects, so an output that is not written shows up as a
    // failure.
    int send = 0, receive = 0;
    stream_telephone_events(&result->streams[0], &send, &receive);
    EXPECT_EQ(c.send, send) << c.name;
    EXPECT_EQ(c.receive, receive) << c.name;
    for (MediaDescription* md : {ours, theirs, result}) media_description_unref(md);
  }
}
