/*
 * Builds small media descriptions by hand and checks the questions the call code can ask about
 * them: common direction, emptiness, stream lookup, equality and reference counting. The Described
 * fixture holds one reference to a description and adds PCMU audio streams to it. The tests then
 * change fields in place through the returned stream references or the streams array, so those
 * references must not be used after the description is released.
 */
#include "tests/SipEngine/sal/sdp_test_support.h"

#include <gtest/gtest.h>

using namespace sdp_test;

namespace {

// Owns the single reference that make_description hands out and drops it at the end of the scope.
// It must not be copied, since both copies would drop the same reference.
struct Described {
  MediaDescription *md = make_description("192.168.1.5");
  ~Described() { media_description_unref(md); }
  // Streams made here differ only in direction and port, so two descriptions built by the same
  // calls start out equal. The equality test depends on that.
  StreamDescription &audio(int dir, int port = 7078) {
    StreamDescription &stream = add_stream(md, MEDIA_PROTO_RTP_AVP, STREAM_AUDIO, "192.168.1.5", port);
    stream.dir = dir;
    add_payload(stream, make_payload(0, "PCMU", 8000));
    return stream;
  }
};

TEST(MediaDescription, DirectionTestNeedsOneStreamWithItAndTheRestInactive) {
  struct Case {
    std::vector<int> dirs;
    int asked;
    bool expected;
  };
  // Inactive streams are passed over when another direction is asked for, but at least one stream
  // must have it: two inactive streams are not send-only, and no streams at all give false.
  const Case cases[] = {
      {{STREAM_SEND_ONLY}, STREAM_SEND_ONLY, true},
      {{STREAM_SEND_ONLY, STREAM_SEND_ONLY}, STREAM_SEND_ONLY, true},
      {{STREAM_SEND_ONLY, STREAM_INACTIVE}, STREAM_SEND_ONLY, true},
      {{STREAM_SEND_ONLY, STREAM_SEND_RECV}, STREAM_SEND_ONLY, false},
      {{STREAM_INACTIVE, STREAM_INACTIVE}, STREAM_SEND_ONLY, false},
      {{STREAM_INACTIVE}, STREAM_INACTIVE, true},
      {{}, STREAM_SEND_RECV, false},
  };
  for (const Case &c : cases) {
    Described d;
    for (int dir : c.dirs) d.audio(dir);
    EXPECT_EQ(media_description_has_dir(d.md, c.asked), c.expected) << "streams " << c.dirs.size() << " asked " << c.asked;
  }
}

TEST(MediaDescription, SetDirChangesEveryStream) {
  Described d;
  d.audio(STREAM_SEND_RECV);
  d.audio(STREAM_RECV_ONLY);
  media_description_set_dir(d.md, STREAM_SEND_ONLY);
  EXPECT_EQ(d.md->streams[0].dir, STREAM_SEND_ONLY);
  EXPECT_EQ(d.md->streams[1].dir, STREAM_SEND_ONLY);
  EXPECT_TRUE(media_description_has_dir(d.md, STREAM_SEND_ONLY));
}

TEST(MediaDescription, EmptyWhenEveryPortIsZero) {
  // Without any stream there is no port to find, so this counts as empty too.
  Described none;
  EXPECT_TRUE(media_description_empty(none.md));
  Described rejected;
  rejected.audio(STREAM_SEND_RECV, 0);
  rejected.audio(STREAM_SEND_RECV, 0);
  EXPECT_TRUE(media_description_empty(rejected.md));
  // One stream with a port is enough to make the description non-empty, whatever the others hold.
  rejected.md->streams[1].port = 9000;
  EXPECT_FALSE(media_description_empty(rejected.md));
}

TEST(MediaDescription, FindStreamByProtocolAndType) {
  Described d;
  d.audio(STREAM_SEND_RECV);
  StreamDescription &video = add_stream(d.md, MEDIA_PROTO_RTP_SAVP, STREAM_VIDEO, "192.168.1.5", 9078);
  EXPECT_EQ(media_description_find_stream(d.md, MEDIA_PROTO_RTP_AVP, STREAM_AUDIO), &d.md->streams[0]);
  EXPECT_EQ(media_description_find_stream(d.md, MEDIA_PROTO_RTP_SAVP, STREAM_VIDEO), &video);
  // Protocol and type must match in the same stream: there is plain RTP and there is video here,
  // but no plain RTP video.
  EXPECT_EQ(media_description_find_stream(d.md, MEDIA_PROTO_RTP_AVP, STREAM_VIDEO), nullptr);
}

TEST(MediaDescription, EqualityIgnoresCandidatesCryptoFmtpAndUserName) {
  Described a, b;
  a.audio(STREAM_SEND_RECV);
  b.audio(STREAM_SEND_RECV);
  // The ignored differences are put into b together, so the single comparison after them covers
  // the whole set.
  std::snprintf(b.md->username, sizeof b.md->username, "other");
  set_crypto(b.md->streams[0], 0, 1, AES_CM_128_HMAC_SHA1_80, "key");
  std::snprintf(b.md->streams[0].candidates[0].addr, MEDIA_ADDR_SIZE, "198.51.100.7");
  payload_type_set_recv_fmtp(static_cast<PayloadType *>(b.md->streams[0].payloads->data), "annexb=no");
  EXPECT_TRUE(media_description_equals(a.md, b.md));

  // Starts from a fresh description equal to a, applies one change and compares, so a result of
  // true can come only from that change.
  const auto differs = [&](auto change) {
    Described c;
    c.audio(STREAM_SEND_RECV);
    change(c.md);
    return !media_description_equals(a.md, c.md);
  };
  EXPECT_TRUE(differs([](MediaDescription *md) { md->bandwidth = 5; }));
  EXPECT_TRUE(differs([](MediaDescription *md) { md->streams[0].port = 7080; }));
  EXPECT_TRUE(differs([](MediaDescription *md) { md->streams[0].ptime = 20; }));
  EXPECT_TRUE(differs([](MediaDescription *md) { md->streams[0].dir = STREAM_INACTIVE; }));
  EXPECT_TRUE(differs([](MediaDescription *md) { md->streams[0].addr[0] = '\0'; }));
  EXPECT_TRUE(differs([](MediaDescription *md) { add_payload(md->streams[0], make_payload(8, "PCMA", 8000)); }));
  // "pCMU" against "PCMU" makes the descriptions differ, whereas codec matching between an offer
  // and our list ignores case.
  EXPECT_TRUE(differs([](MediaDescription *md) {
    static_cast<PayloadType *>(md->streams[0].payloads->data)->mime_type[0] = 'p';  // names compare exactly
  }));
  EXPECT_TRUE(differs([](MediaDescription *md) { md->nstreams = 0; }));
}

// A new description starts with one reference. The first unref may only count down, because the
// count is read from the same memory right after it; the second one frees the description with its
// streams' payloads.
TEST(MediaDescription, LastReferenceFreesPayloads) {
  MediaDescription *md = make_description("192.168.1.5");
  StreamDescription &stream = add_stream(md, MEDIA_PROTO_RTP_AVP, STREAM_AUDIO, "192.168.1.5", 7078);
  add_payload(stream, make_payload(0, "PCMU", 8000));
  media_description_ref(md);
  EXPECT_EQ(md->refcount, 2);
  media_description_unref(md);
  EXPECT_EQ(md->refcount, 1);
  media_description_unref(md);  // the sanitizer build reports a leak or a double free here
}

}  // namespace
