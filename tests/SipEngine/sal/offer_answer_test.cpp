/*
 * Checks how an SDP offer or answer is combined with our own capabilities. The tests fill a local
 * and a remote description, hand both over with an empty result, and inspect the result's streams.
 * With make_answer the result is what we send back, so it carries our address, port and keys. With
 * process_answer we made the offer, and the result says where and how to send, so it carries the
 * peer's address, port and key. The last test calls the payload matching directly on lists it
 * owns.
 */
#include "SipEngine/sal/offer_answer.h"

#include "tests/SipEngine/sal/sdp_test_support.h"

#include <gtest/gtest.h>

#include <vector>

using sdp_test::list_names;
using sdp_test::make_payload;
using sdp_test::add_payload;
using sdp_test::add_stream;
using sdp_test::make_description;
using sdp_test::set_crypto;

namespace {

// The three keys differ, so the key found in a result shows which crypto line it was copied from.
const char* const OUR_KEY_32 = "T3VyS2V5MzJhYWFhYWFhYWFhYWFhYWFhYWFhYWFh";
const char* const OUR_KEY_80 = "T3VyS2V5ODBhYWFhYWFhYWFhYWFhYWFhYWFhYWFh";
const char* const THEIR_KEY = "VGhlaXJLZXlhYWFhYWFhYWFhYWFhYWFhYWFhYWFh";

// One codec row of a test table; a null fmtp means the codec comes without format parameters.
struct Payload {
  int number;
  const char* name;
  int rate;
  const char* fmtp;
};

// Appends in the order given, and that order is the order of preference.
void add_payloads(StreamDescription& stream, const std::vector<Payload>& payloads) {
  for (const Payload& p : payloads) add_payload(stream, make_payload(p.number, p.name, p.rate, 1, p.fmtp));
}

// Our audio capabilities at 192.168.1.5:7078 in preference order.
const std::vector<Payload> OUR_AUDIO = {
    {9, "G722", 16000, nullptr}, {0, "PCMU", 8000, nullptr},          {8, "PCMA", 8000, nullptr},
    {18, "G729", 8000, "annexb=no"}, {101, "telephone-event", 8000, "0-15"}};

// Holds one reference to each of the three descriptions and drops them at the end of the test. Our
// side and the peer get different addresses and user names, so a result shows whose values it
// took.
struct Descriptions {
  MediaDescription* local = make_description("192.168.1.5");
  MediaDescription* remote = make_description("203.0.113.9", "peer");
  MediaDescription* result = media_description_new();
  ~Descriptions() {
    media_description_unref(local);
    media_description_unref(remote);
    media_description_unref(result);
  }
  // The packet time of 20 and the bandwidth of 80 are there to be recognised in an answer. A
  // secure stream also gets two crypto lines.
  StreamDescription& our_audio(int proto = MEDIA_PROTO_RTP_AVP, int dir = STREAM_SEND_RECV) {
    StreamDescription& s = add_stream(local, proto, STREAM_AUDIO, "192.168.1.5", 7078);
    add_payloads(s, OUR_AUDIO);
    s.dir = dir;
    s.ptime = 20;
    s.bandwidth = 80;
    if (proto == MEDIA_PROTO_RTP_SAVP) {
      // Our tags are 1 and 2 in slots 0 and 1, so mixing up tag and slot index would show in the
      // SRTP tests.
      set_crypto(s, 0, 1, AES_CM_128_HMAC_SHA1_32, OUR_KEY_32);
      set_crypto(s, 1, 2, AES_CM_128_HMAC_SHA1_80, OUR_KEY_80);
    }
    return s;
  }
  // The packet time of 30 differs from our 20, so tests can tell which side's value was used. No
  // crypto lines are set even for a secure stream; the SRTP tests add them.
  StreamDescription& their_stream(const std::vector<Payload>& payloads, int proto = MEDIA_PROTO_RTP_AVP,
                                  int type = STREAM_AUDIO, int dir = STREAM_SEND_RECV) {
    StreamDescription& s = add_stream(remote, proto, type, "203.0.113.9", 4000);
    add_payloads(s, payloads);
    s.dir = dir;
    s.ptime = 30;
    return s;
  }
};

const Payload PCMU{0, "PCMU", 8000, nullptr};
const Payload PCMA{8, "PCMA", 8000, nullptr};
// The event range differs from our "0-15", yet the tests expect a match: these format parameters
// do not decide it.
const Payload EVENT{101, "telephone-event", 8000, "0-16"};
const Payload SPEEX{97, "speex", 8000, nullptr};

TEST(MakeAnswer, CodecsMatchedOneByOne) {
  struct Case {
    const char* name;
    std::vector<Payload> offered;
    // When set, the answer keeps only the first matching codec besides telephone-event: PCMU and
    // PCMA offered give PCMU alone. Otherwise every common codec stays.
    bool one_codec;
    const char* answered;
    // 0 means the stream is rejected. In these rows that happens when the matched list is empty or
    // starts with telephone-event, even if PCMU follows it.
    int port;
  };
  // The answer uses the peer's payload numbers and our codec names: G729A offered as 96 comes back
  // as G729/96. The name is compared without regard to case, but the clock rate has to agree.
  const Case cases[] = {
      {"one matching codec keeps the first codec and telephone-event", {PCMU, PCMA, EVENT}, true,
       "PCMU/0,telephone-event/101", 7078},
      {"all common codecs without it", {PCMU, PCMA, EVENT}, false, "PCMU/0,PCMA/8,telephone-event/101", 7078},
      {"the offer's order wins over ours", {PCMA, {9, "g722", 16000, nullptr}}, true, "PCMA/8", 7078},
      {"telephone-event first does not carry the call", {EVENT, PCMU}, true, "telephone-event/101,PCMU/0", 0},
      {"telephone-event as the only common codec rejects the stream", {SPEEX, EVENT}, true,
       "telephone-event/101", 0},
      {"no common codec rejects the stream", {SPEEX, {3, "GSM", 8000, nullptr}}, true, "", 0},
      {"a rate that differs is no match", {{0, "PCMU", 16000, nullptr}, PCMA}, true, "PCMA/8", 7078},
      {"G729A is our G729 under the peer's number", {{96, "G729A", 8000, nullptr}, {100, "telephone-event", 8000, nullptr}},
       true, "G729/96,telephone-event/100", 7078},
  };
  for (const Case& c : cases) {
    sdp_test::LogRecorder log;
    Descriptions d;
    d.our_audio();
    d.their_stream(c.offered);
    EXPECT_EQ(make_answer(d.local, d.remote, d.result, c.one_codec), 0);
    // A rejected stream still takes its place in the answer, so there is one stream here even
    // where no codec matched.
    ASSERT_EQ(d.result->nstreams, 1) << c.name;
    const StreamDescription& answer = d.result->streams[0];
    EXPECT_EQ(list_names(answer.payloads), c.answered) << c.name;
    EXPECT_EQ(answer.port, c.port) << c.name;
    // Address, packet time and bandwidth are checked only for accepted streams.
    if (c.port != 0) {
      EXPECT_STREQ(answer.addr, "192.168.1.5") << c.name;
      EXPECT_EQ(answer.ptime, 20) << c.name;
      EXPECT_EQ(answer.bandwidth, 80) << c.name;
    }
  }
}

TEST(MakeAnswer, TakesThePeersFmtpAndKeepsOurSession) {
  sdp_test::LogRecorder log;
  Descriptions d;
  // The session's bandwidth, set apart from the 80 of our audio stream so the two cannot be
  // confused.
  d.local->bandwidth = 100;
  d.our_audio();
  d.their_stream({{18, "G729", 8000, "annexb=yes"}, EVENT, SPEEX});
  make_answer(d.local, d.remote, d.result, true);
  const auto* g729 = static_cast<PayloadType*>(d.result->streams[0].payloads->data);
  // Our list says "annexb=no"; the value in the answer is the one the peer offered.
  EXPECT_STREQ(g729->recv_fmtp, "annexb=yes");
  EXPECT_STREQ(d.result->addr, "192.168.1.5");
  EXPECT_STREQ(d.result->username, "1001");
  EXPECT_EQ(d.result->bandwidth, 100);
  EXPECT_TRUE(log.has(EngineLogMessage, "No match for speex/8000"));
}

TEST(MakeAnswer, DirectionTable) {
  // Rows are our direction, columns the offered one, both by numeric value in the order
  // send-receive, send-only, receive-only, inactive. The offer is written from the peer's side, so
  // its send-only is our receive-only: if both sides only send, nothing can flow and the entry is
  // inactive.
  const int expected[4][4] = {
      {STREAM_SEND_RECV, STREAM_RECV_ONLY, STREAM_SEND_ONLY, STREAM_INACTIVE},
      {STREAM_SEND_ONLY, STREAM_INACTIVE, STREAM_SEND_ONLY, STREAM_INACTIVE},
      {STREAM_RECV_ONLY, STREAM_RECV_ONLY, STREAM_INACTIVE, STREAM_INACTIVE},
      {STREAM_INACTIVE, STREAM_INACTIVE, STREAM_INACTIVE, STREAM_INACTIVE},
  };
  for (int ours = 0; ours < 4; ours++) {
    for (int offered = 0; offered < 4; offered++) {
      Descriptions d;
      d.our_audio(MEDIA_PROTO_RTP_AVP, ours);
      d.their_stream({PCMU}, MEDIA_PROTO_RTP_AVP, STREAM_AUDIO, offered);
      make_answer(d.local, d.remote, d.result, true);
      EXPECT_EQ(d.result->streams[0].dir, expected[ours][offered]) << "ours " << ours << " offered " << offered;
    }
  }
}

// An SDP answer must have a stream for each offered one, in the same order, because the peer pairs
// them by position. The two that cannot be served therefore stay in the result with port 0, and
// the audio keeps index 2.
TEST(MakeAnswer, StreamsWithoutACounterpartAreDeclined) {
  sdp_test::LogRecorder log;
  Descriptions d;
  d.our_audio();
  // This reference and the next are read again after more streams were added, which relies on the
  // streams staying where they are in memory.
  StreamDescription& video = d.their_stream({{99, "H264", 90000, nullptr}}, MEDIA_PROTO_RTP_AVP, STREAM_VIDEO);
  StreamDescription& other = d.their_stream({PCMU}, MEDIA_PROTO_OTHER, STREAM_AUDIO);
  d.their_stream({PCMU});
  make_answer(d.local, d.remote, d.result, true);
  ASSERT_EQ(d.result->nstreams, 3);
  for (int i = 0; i < 2; i++) {
    const StreamDescription& declined = d.result->streams[i];
    EXPECT_EQ(declined.port, 0) << i;
    EXPECT_EQ(declined.dir, STREAM_INACTIVE) << i;
    EXPECT_EQ(declined.payloads, nullptr) << i;
  }
  // A declined stream repeats the type and protocol of the offer.
  EXPECT_EQ(d.result->streams[0].type, video.type);
  EXPECT_EQ(d.result->streams[1].proto, other.proto);
  EXPECT_TRUE(log.has(EngineLogMessage, "Unknown protocol for mline 1, declining"));
  EXPECT_EQ(d.result->streams[2].port, 7078);
  // One accepted stream is enough, although two of the three have port 0.
  EXPECT_FALSE(media_description_empty(d.result));
}

TEST(MakeAnswer, AStreamOfferedWithPortZeroIsAnsweredWithPortZero) {
  Descriptions d;
  d.our_audio();
  // PCMU would match, but port 0 in the offer means the peer does not want the stream, and the
  // answer must not revive it.
  d.their_stream({PCMU}).port = 0;
  make_answer(d.local, d.remote, d.result, true);
  EXPECT_EQ(d.result->streams[0].port, 0);
  EXPECT_EQ(d.result->streams[0].dir, STREAM_INACTIVE);
  EXPECT_TRUE(media_description_empty(d.result));
}

TEST(MakeAnswer, SrtpTakesTheFirstOfferedSuiteWeHave) {
  struct Case {
    const char* name;
    int their_proto;
    std::vector<std::pair<int, int>> their_crypto;  // tag, suite
    // Here tag is the number of the peer's crypto line, repeated in the answer to say which one
    // was chosen, and local_tag is the number of our own line with the same suite.
    int port, tag, suite, local_tag;
    const char* key;
  };
  const Case cases[] = {
      {"their order decides", MEDIA_PROTO_RTP_SAVP, {{5, AES_CM_128_HMAC_SHA1_80}, {6, AES_CM_128_HMAC_SHA1_32}}, 7078,
       5, AES_CM_128_HMAC_SHA1_80, 2, OUR_KEY_80},
      {"an unknown suite is passed over", MEDIA_PROTO_RTP_SAVP, {{1, AES_128_NO_AUTH}, {2, AES_CM_128_HMAC_SHA1_32}},
       7078, 2, AES_CM_128_HMAC_SHA1_32, 1, OUR_KEY_32},
      {"no remote crypto rejects the stream", MEDIA_PROTO_RTP_SAVP, {}, 0, 0, CRYPTO_SUITE_NONE, 0, ""},
      // Plain RTP offered to a secure-only side is answered from our secure stream, then fails on
      // the missing keys.
      {"plain offer against our secure stream", MEDIA_PROTO_RTP_AVP, {}, 0, 0, CRYPTO_SUITE_NONE, 0, ""},
  };
  for (const Case& c : cases) {
    Descriptions d;
    d.our_audio(MEDIA_PROTO_RTP_SAVP);
    StreamDescription& theirs = d.their_stream({PCMU, EVENT}, c.their_proto);
    for (size_t i = 0; i < c.their_crypto.size(); i++)
      set_crypto(theirs, static_cast<int>(i), c.their_crypto[i].first, c.their_crypto[i].second, THEIR_KEY);
    make_answer(d.local, d.remote, d.result, true);
    const StreamDescription& answer = d.result->streams[0];
    // Holds for the plain offer too: the answer keeps the protocol of our stream it was made from.
    EXPECT_EQ(answer.proto, MEDIA_PROTO_RTP_SAVP) << c.name;
    EXPECT_EQ(answer.port, c.port) << c.name;
    EXPECT_EQ(answer.crypto[0].tag, c.tag) << c.name;
    EXPECT_EQ(answer.crypto[0].suite, c.suite) << c.name;
    // The answer carries our key and not the peer's, since each side announces the key for what it
    // sends itself.
    EXPECT_STREQ(answer.crypto[0].key, c.key) << c.name;
    EXPECT_EQ(answer.crypto_local_tag, c.local_tag) << c.name;
    // Only the chosen line is answered; the next slot stays empty.
    EXPECT_EQ(answer.crypto[1].suite, CRYPTO_SUITE_NONE) << c.name;
  }
}

TEST(MakeAnswer, PlainOfferUsesOurPlainStreamFirst) {
  Descriptions d;
  d.our_audio(MEDIA_PROTO_RTP_SAVP);
  // The secure stream comes first in our list and could be used for a plain offer, as the test
  // above shows. Port 7080 proves that a stream with the same protocol is preferred to the earlier
  // one.
  d.our_audio(MEDIA_PROTO_RTP_AVP).port = 7080;
  d.their_stream({PCMU});
  make_answer(d.local, d.remote, d.result, true);
  EXPECT_EQ(d.result->streams[0].proto, MEDIA_PROTO_RTP_AVP);
  EXPECT_EQ(d.result->streams[0].port, 7080);
}

TEST(ProcessAnswer, RenumberedCodecKeepsBothNumbers) {
  sdp_test::LogRecorder log;
  Descriptions d;
  d.our_audio();
  d.their_stream({{96, "PCMU", 8000, nullptr}, {100, "telephone-event", 8000, "0-15"}});
  EXPECT_EQ(process_answer(d.local, d.remote, d.result), 0);
  const StreamDescription& s = d.result->streams[0];
  // For a renumbered codec the peer's number comes first and the one we offered follows, so both
  // 96 and 0 stand for PCMU. Codecs the answer leaves out, such as G722, are gone.
  EXPECT_EQ(list_names(s.payloads), "PCMU/96,PCMU/0,telephone-event/100,telephone-event/101");
  EXPECT_TRUE(log.has(EngineLogWarning,
                      "For payload type PCMU, proposed number was 0 but the remote phone answered 96"));
  // Address, port and packet time come from the answer, because this result describes where our
  // media goes.
  EXPECT_STREQ(s.addr, "203.0.113.9");
  EXPECT_EQ(s.port, 4000);
  EXPECT_EQ(s.ptime, 30);
  EXPECT_STREQ(d.result->addr, "203.0.113.9");
}

TEST(ProcessAnswer, DirectionFromTheAnswer) {
  struct Case {
    int ours, answered, result;
  };
  // The answer speaks from the peer's side: its receive-only means that we only send. An answer
  // wider than our offer does not widen it: send-only answered with send-receive stays send-only.
  const Case cases[] = {
      {STREAM_SEND_RECV, STREAM_SEND_RECV, STREAM_SEND_RECV}, {STREAM_SEND_RECV, STREAM_RECV_ONLY, STREAM_SEND_ONLY},
      {STREAM_SEND_RECV, STREAM_SEND_ONLY, STREAM_RECV_ONLY}, {STREAM_SEND_RECV, STREAM_INACTIVE, STREAM_INACTIVE},
      {STREAM_SEND_ONLY, STREAM_RECV_ONLY, STREAM_SEND_ONLY}, {STREAM_SEND_ONLY, STREAM_SEND_RECV, STREAM_SEND_ONLY},
      {STREAM_RECV_ONLY, STREAM_SEND_ONLY, STREAM_RECV_ONLY}, {STREAM_INACTIVE, STREAM_SEND_RECV, STREAM_INACTIVE},
      {STREAM_SEND_ONLY, STREAM_INACTIVE, STREAM_INACTIVE},
  };
  for (const Case& c : cases) {
    Descriptions d;
    d.our_audio(MEDIA_PROTO_RTP_AVP, c.ours);
    d.their_stream({PCMU}, MEDIA_PROTO_RTP_AVP, STREAM_AUDIO, c.answered);
    process_answer(d.local, d.remote, d.result);
    EXPECT_EQ(d.result->streams[0].dir, c.result) << "ours " << c.ours << " answered " << c.answered;
  }
}

TEST(ProcessAnswer, UnansweredStreamsLeaveTheResultAndRejectedOnesGetPortZero) {
  sdp_test::LogRecorder log;
  Descriptions d;
  // The video comes first in our offer and has no stream in the answer at all, while the audio is
  // answered but refused with port 0.
  StreamDescription& video = add_stream(d.local, MEDIA_PROTO_RTP_AVP, STREAM_VIDEO, "192.168.1.5", 9078);
  add_payload(video, make_payload(99, "H264", 90000, 0, nullptr, PAYLOAD_VIDEO));
  d.our_audio();
  d.their_stream({PCMU}).port = 0;
  process_answer(d.local, d.remote, d.result);
  // Unlike make_answer, which keeps a place for what it declines, processing an answer leaves out
  // a stream without a counterpart. The audio, second in our offer, is therefore first here.
  ASSERT_EQ(d.result->nstreams, 1);
  EXPECT_EQ(d.result->streams[0].type, STREAM_AUDIO);
  EXPECT_EQ(d.result->streams[0].port, 0);
  // For a refused stream the codecs are not matched, although PCMU is common to both sides.
  EXPECT_EQ(d.result->streams[0].payloads, nullptr);
  EXPECT_TRUE(log.has(EngineLogMessage, "No matching stream for 0"));
  EXPECT_TRUE(media_description_empty(d.result));
}

TEST(ProcessAnswer, SrtpTakesOurTagAndThePeersKey) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> their_crypto;
    int port, tag, suite;
  };
  // In the first row the peer answers under tag 7, but the result has 2, the tag of our own line
  // for that suite. In the second row the first line has a suite we never offered and is passed
  // over.
  const Case cases[] = {
      {"a suite we offered", {{7, AES_CM_128_HMAC_SHA1_80}}, 4000, 2, AES_CM_128_HMAC_SHA1_80},
      {"the first one we offered", {{1, AES_128_NO_AUTH}, {1, AES_CM_128_HMAC_SHA1_32}}, 4000, 1,
       AES_CM_128_HMAC_SHA1_32},
      {"no crypto in the answer", {}, 0, 0, CRYPTO_SUITE_NONE},
  };
  for (const Case& c : cases) {
    Descriptions d;
    d.our_audio(MEDIA_PROTO_RTP_SAVP);
    StreamDescription& theirs = d.their_stream({PCMU}, MEDIA_PROTO_RTP_SAVP);
    for (size_t i = 0; i < c.their_crypto.size(); i++)
      set_crypto(theirs, static_cast<int>(i), c.their_crypto[i].first, c.their_crypto[i].second, THEIR_KEY);
    process_answer(d.local, d.remote, d.result);
    const StreamDescription& s = d.result->streams[0];
    EXPECT_EQ(s.port, c.port) << c.name;
    EXPECT_EQ(s.crypto[0].tag, c.tag) << c.name;
    EXPECT_EQ(s.crypto[0].suite, c.suite) << c.name;
    if (c.port != 0) {
      // The key is the peer's, as it is needed to decrypt what the peer sends. A refused stream
      // has no key to compare.
      EXPECT_STREQ(s.crypto[0].key, THEIR_KEY) << c.name;
    }
  }
}

// Our three H264 entries differ only in format parameters, so name and rate alone cannot decide
// which one is meant.
TEST(MatchPayloads, H264PairsByPacketizationMode) {
  bctbx_list_t* local = nullptr;
  local = bctbx_list_append(local, make_payload(99, "H264", 90000, 0, nullptr, PAYLOAD_VIDEO));
  local = bctbx_list_append(local, make_payload(98, "H264", 90000, 0, "packetization-mode=1", PAYLOAD_VIDEO));
  local = bctbx_list_append(local, make_payload(97, "H264", 90000, 0, "packetization-mode=0;profile-level-id=42", PAYLOAD_VIDEO));
  struct Case {
    const char* fmtp;
    const char* matched;
  };
  // Mode 1 finds 98, and a peer without parameters gets 99, our entry without any. Mode 2, which
  // none of ours has, is still paired, with 97.
  const Case cases[] = {{"packetization-mode=1", "H264/98"}, {nullptr, "H264/99"}, {"packetization-mode=2", "H264/97"}};
  for (const Case& c : cases) {
    bctbx_list_t* remote = bctbx_list_append(nullptr, make_payload(120, "H264", 90000, 0, c.fmtp, PAYLOAD_VIDEO));
    bctbx_list_t* matched = match_payloads(local, remote, true, false);
    // Fatal, because the next line reads through the pointer. Our own number stands in the second
    // entry, behind the head of the list, as with the renumbered codecs above.
    ASSERT_NE(matched, nullptr);
    EXPECT_EQ(list_names(matched->next), c.matched) << (c.fmtp ? c.fmtp : "no fmtp");  // our own number
    // The matched list is freed together with its payloads, as are the local and remote lists, so
    // it must hold copies; shared payloads would be freed twice.
    bctbx_list_free_with_data(matched, reinterpret_cast<bctbx_list_free_func>(payload_type_destroy));
    bctbx_list_free_with_data(remote, reinterpret_cast<bctbx_list_free_func>(payload_type_destroy));
  }
  // The local list serves all the cases and is freed only after the loop.
  bctbx_list_free_with_data(local, reinterpret_cast<bctbx_list_free_func>(payload_type_destroy));
}

}  // namespace
