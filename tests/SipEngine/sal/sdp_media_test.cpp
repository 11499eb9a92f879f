// The SDP texts the engine writes for given descriptions, and the descriptions it reads from
// given texts, over libosip2's printer and parser.
#include "tests/SipEngine/sal/sdp_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace sdp_test;

namespace {

// Checks SDP writing and reading mostly through two tables, with separate tests for what a row
// can't express. A write row builds a description with a function, and the printed text must match
// exactly. A read row appends media lines to a fixed session part, and the fields of the first
// stream are compared. Expected texts use plain \n, which crlf turns into SDP line ends. Each row
// has its own LogRecorder, so a line logged for one row can't satisfy another. Tests that make a
// description drop their reference with media_description_unref.
const char *const KEY_A = "MDEyMzQ1Njc4OWFiY2RlZjAxMjM0NTY3ODlhYmNk";
// Both keys are 40 characters long, the length at which the reader cuts a key, so they pass
// through it whole.
const char *const KEY_B = "ZmVkY2JhOTg3NjU0MzIxMGZlZGNiYTk4NzY1NDMy";

// The input must not hold \r\n already, since each \n gains a \r: "t=0 0\n" becomes "t=0 0\r\n".
std::string crlf(const std::string &lines) {
  std::string text;
  for (char c : lines) {
    if (c == '\n') text += "\r\n";
    else text += c;
  }
  return text;
}

// Returns a reference into md, so a case can go on to set candidates or crypto; it is valid only
// while md lives. The channel count of 1 is why the expected texts say PCMU/8000/1 and not
// PCMU/8000.
StreamDescription &pcmu_stream(MediaDescription *md, int proto, const char *addr, int port, int dir) {
  StreamDescription &stream = add_stream(md, proto, STREAM_AUDIO, addr, port);
  stream.dir = dir;
  add_payload(stream, make_payload(0, "PCMU", 8000, 1));
  return stream;
}

// Two PCMU streams at the session address.
std::function<void(MediaDescription *)> two_streams(int first_dir, int second_dir) {
  // Captures by value because the function runs from the table, long after the parameters are
  // gone. The ports 7078 and 7080 tell the two streams apart in the text.
  return [=](MediaDescription *md) {
    pcmu_stream(md, MEDIA_PROTO_RTP_AVP, "192.168.1.5", 7078, first_dir);
    pcmu_stream(md, MEDIA_PROTO_RTP_AVP, "192.168.1.5", 7080, second_dir);
  };
}

// One SRTP stream whose crypto entries have these suites, tags 1, 2, ... and keys A, B, A, B.
std::function<void(MediaDescription *)> secure_stream(std::vector<int> suites) {
  return [=](MediaDescription *md) {
    StreamDescription &s = pcmu_stream(md, MEDIA_PROTO_RTP_SAVP, "192.168.1.5", 7078, STREAM_SEND_RECV);
    // The tag follows the slot, not the number of lines printed. With {AES_128_NO_AUTH,
    // AES_CM_128_HMAC_SHA1_80} the first entry is refused, yet the second must still appear as
    // a=crypto:2 with KEY_B, so a writer that renumbered would fail.
    for (size_t i = 0; i < suites.size(); i++)
      set_crypto(s, static_cast<int>(i), static_cast<int>(i) + 1, suites[i], i % 2 == 0 ? KEY_A : KEY_B);
  };
}

// A null warning is a check as well: the writer must then log no warning at all. The name is
// printed on failure, which is the only way to tell which row of the loop broke.
struct WriteCase {
  const char *name;
  std::function<void(MediaDescription *)> build;  // adds streams to a description at 192.168.1.5
  std::string expected;                           // body after the common v=, o=, s= lines
  const char *warning;                            // a warning the writer must log, or null
};

// 829 and 928 are what the writer puts in the o= line whatever the description holds;
// SessionNumbersNeverReachTheText checks this apart.
const std::string HEAD = "v=0\no=1001 829 928 IN IP4 192.168.1.5\ns=call\n";

const WriteCase WRITE_CASES[] = {
    {"stream at the session address has no media c=",
     [](MediaDescription *md) { pcmu_stream(md, MEDIA_PROTO_RTP_AVP, "192.168.1.5", 7078, STREAM_SEND_RECV); },
     "c=IN IP4 192.168.1.5\nt=0 0\nm=audio 7078 RTP/AVP 0\na=rtpmap:0 PCMU/8000/1\na=sendrecv\n", nullptr},
    {"candidate address and port replace the stream's",
     [](MediaDescription *md) {
       // The stream keeps 7078 and the session address; only candidate slot 0 differs. So 51000 in
       // the m= line and the extra c= line can come only from the candidate.
       StreamDescription &s = pcmu_stream(md, MEDIA_PROTO_RTP_AVP, "192.168.1.5", 7078, STREAM_SEND_RECV);
       std::snprintf(s.candidates[0].addr, MEDIA_ADDR_SIZE, "198.51.100.7");
       s.candidates[0].port = 51000;
     },
     "c=IN IP4 192.168.1.5\nt=0 0\nm=audio 51000 RTP/AVP 0\nc=IN IP4 198.51.100.7\na=rtpmap:0 PCMU/8000/1\n"
     "a=sendrecv\n",
     nullptr},
    {"every stream send-only puts the session on the null address",
     two_streams(STREAM_SEND_ONLY, STREAM_SEND_ONLY),
     "c=IN IP4 0.0.0.0\nt=0 0\nm=audio 7078 RTP/AVP 0\nc=IN IP4 192.168.1.5\na=rtpmap:0 PCMU/8000/1\n"
     "a=sendonly\nm=audio 7080 RTP/AVP 0\nc=IN IP4 192.168.1.5\na=rtpmap:0 PCMU/8000/1\na=sendonly\n",
     nullptr},
    {"send-only with inactive is a hold too",
     two_streams(STREAM_SEND_ONLY, STREAM_INACTIVE),
     "c=IN IP4 0.0.0.0\nt=0 0\nm=audio 7078 RTP/AVP 0\nc=IN IP4 192.168.1.5\na=rtpmap:0 PCMU/8000/1\n"
     "a=sendonly\nm=audio 7080 RTP/AVP 0\nc=IN IP4 192.168.1.5\na=rtpmap:0 PCMU/8000/1\na=inactive\n",
     nullptr},
    {"send-only with send-receive is no hold",
     two_streams(STREAM_SEND_ONLY, STREAM_SEND_RECV),
     "c=IN IP4 192.168.1.5\nt=0 0\nm=audio 7078 RTP/AVP 0\na=rtpmap:0 PCMU/8000/1\na=sendonly\n"
     "m=audio 7080 RTP/AVP 0\na=rtpmap:0 PCMU/8000/1\na=sendrecv\n",
     nullptr},
    {"crypto entries stop at suite 0",
     secure_stream({AES_CM_128_HMAC_SHA1_32, AES_CM_128_HMAC_SHA1_80, CRYPTO_SUITE_NONE, AES_CM_128_HMAC_SHA1_32}),
     "c=IN IP4 192.168.1.5\nt=0 0\nm=audio 7078 RTP/SAVP 0\na=crypto:1 AES_CM_128_HMAC_SHA1_32 inline:" +
         std::string(KEY_A) + "\na=crypto:2 AES_CM_128_HMAC_SHA1_80 inline:" + KEY_B +
         "\na=rtpmap:0 PCMU/8000/1\na=sendrecv\n",
     nullptr},
    {"a refused suite is skipped with a warning",
     secure_stream({AES_128_NO_AUTH, AES_CM_128_HMAC_SHA1_80}),
     "c=IN IP4 192.168.1.5\nt=0 0\nm=audio 7078 RTP/SAVP 0\na=crypto:2 AES_CM_128_HMAC_SHA1_80 inline:" +
         std::string(KEY_B) + "\na=rtpmap:0 PCMU/8000/1\na=sendrecv\n",
     "Unsupported crypto suite: AES_128_NO_AUTH"},
    {"a stream without an address keeps the session's",
     [](MediaDescription *md) { pcmu_stream(md, MEDIA_PROTO_RTP_AVP, "", 4000, STREAM_SEND_RECV); },
     "c=IN IP4 192.168.1.5\nt=0 0\nm=audio 4000 RTP/AVP 0\na=rtpmap:0 PCMU/8000/1\na=sendrecv\n", nullptr},
    {"plain RTP writes no crypto",
     [](MediaDescription *md) {
       // The entry is complete and its suite is one the writer accepts elsewhere, so its absence
       // from the text is due to the RTP/AVP profile alone.
       StreamDescription &s = pcmu_stream(md, MEDIA_PROTO_RTP_AVP, "192.168.1.5", 7078, STREAM_SEND_RECV);
       set_crypto(s, 0, 1, AES_CM_128_HMAC_SHA1_80, KEY_A);
     },
     "c=IN IP4 192.168.1.5\nt=0 0\nm=audio 7078 RTP/AVP 0\na=rtpmap:0 PCMU/8000/1\na=sendrecv\n", nullptr},
    {"bandwidths, ptime, channels 0, fmtp and payload order",
     [](MediaDescription *md) {
       // The session and stream bandwidths differ, 100 and 80, so a mix-up between the two b=AS
       // lines would show.
       md->bandwidth = 100;
       StreamDescription &s = add_stream(md, MEDIA_PROTO_RTP_AVP, STREAM_AUDIO, "192.168.1.5", 7078);
       s.bandwidth = 80;
       s.ptime = 20;
       // Added as 18, 0, 101 and expected in that order, since the order of formats in an m= line
       // states preference. Sorting by number would break it.
       add_payload(s, make_payload(18, "G729", 8000, 1, "annexb=no"));
       add_payload(s, make_payload(0, "PCMU", 8000, 1));
       // Zero channels leaves the last part of the rtpmap out: telephone-event/8000, where a count
       // of 1 would give telephone-event/8000/1.
       add_payload(s, make_payload(101, "telephone-event", 8000, 0, "0-15"));
     },
     "c=IN IP4 192.168.1.5\nb=AS:100\nt=0 0\nm=audio 7078 RTP/AVP 18 0 101\nb=AS:80\na=ptime:20\n"
     "a=rtpmap:18 G729/8000/1\na=fmtp:18 annexb=no\na=rtpmap:0 PCMU/8000/1\na=rtpmap:101 telephone-event/8000\n"
     "a=fmtp:101 0-15\na=sendrecv\n",
     nullptr},
    {"video, data and a named other type",
     [](MediaDescription *md) {
       StreamDescription &v = add_stream(md, MEDIA_PROTO_RTP_AVP, STREAM_VIDEO, "192.168.1.5", 9078);
       add_payload(v, make_payload(99, "H264", 90000, 0, nullptr, PAYLOAD_VIDEO));
       v.dir = STREAM_RECV_ONLY;
       // No direction is set here or on the text stream below, and both are expected to print
       // a=sendrecv.
       StreamDescription &d = add_stream(md, MEDIA_PROTO_RTP_AVP, STREAM_DATA, "192.168.1.5", 9080);
       add_payload(d, make_payload(115, "RUDP", 8000, 0, nullptr, PAYLOAD_OTHER));
       // type_other supplies the media name for STREAM_OTHER. With no payload added, the m= line
       // ends after the profile, a form the reader must cope with too.
       StreamDescription &o = add_stream(md, MEDIA_PROTO_OTHER, STREAM_OTHER, "192.168.1.5", 0);
       std::snprintf(o.type_other, sizeof o.type_other, "text");
     },
     "c=IN IP4 192.168.1.5\nt=0 0\nm=video 9078 RTP/AVP 99\na=rtpmap:99 H264/90000\na=recvonly\n"
     "m=data 9080 RTP/AVP 115\na=rtpmap:115 RUDP/8000\na=sendrecv\nm=text 0 RTP/AVP\na=sendrecv\n",
     nullptr},
};

TEST(SdpWriter, WritesEachDescriptionAsItsText) {
  for (const WriteCase &c : WRITE_CASES) {
    // Created before the write so that it sees the writer's lines, and anew for each row so that
    // an earlier warning can't count.
    LogRecorder log;
    MediaDescription *md = make_description("192.168.1.5");
    c.build(md);
    // A mismatch doesn't end the loop, so one run reports every failing row and md is still
    // released.
    EXPECT_EQ(write_text(md), crlf(HEAD + c.expected)) << c.name;
    if (c.warning != nullptr) {
      EXPECT_TRUE(log.has(EngineLogWarning, c.warning)) << c.name;
    } else {
      EXPECT_FALSE(log.has_any(EngineLogWarning)) << c.name << "\n" << log.all();
    }
    media_description_unref(md);
  }
}

// The address family comes from the address: the o= line and both c= lines say IP6, and the hold
// address is ::0 in place of 0.0.0.0. A single send-only stream is enough for a hold.
TEST(SdpWriter, HoldOnIpv6UsesTheIpv6NullAddress) {
  MediaDescription *md = make_description("2001:db8::5");
  pcmu_stream(md, MEDIA_PROTO_RTP_AVP, "2001:db8::5", 7078, STREAM_SEND_ONLY);
  EXPECT_EQ(write_text(md), crlf("v=0\no=1001 829 928 IN IP6 2001:db8::5\ns=call\nc=IN IP6 ::0\nt=0 0\n"
                                 "m=audio 7078 RTP/AVP 0\nc=IN IP6 2001:db8::5\na=rtpmap:0 PCMU/8000/1\n"
                                 "a=sendonly\n"));
  media_description_unref(md);
}

TEST(SdpWriter, SessionNumbersNeverReachTheText) {
  MediaDescription *md = make_description("192.168.1.5");
  // Values unlike 829 and 928, so the o= line below can't match by chance.
  md->session_id = 1234;
  md->session_ver = 77;
  EXPECT_NE(write_text(md).find("o=1001 829 928 IN IP4 192.168.1.5\r\n"), std::string::npos);
  media_description_unref(md);
}

// What the reader must find in a stream; crypto is "tag:suite:key" items joined by ",".
struct StreamExpect {
  // In the rows below proto is 1 for RTP/AVP, 2 for RTP/SAVP and 0 for another protocol. An empty
  // addr means the stream had no c= line of its own, not that the session's was copied in.
  // Payloads are written "number name/rate/channels", joined by commas in the order of the m=
  // line.
  int proto, type;
  const char *type_other, *addr;
  int port;
  const char *payloads;
  int ptime, bandwidth, dir;
  const char *crypto;
};

// Only the first stream is compared field by field; nstreams covers the rest. With a null log the
// level is not looked at.
struct ReadCase {
  const char *name;
  std::string media;  // media sections after the session lines of SESSION
  int nstreams;
  StreamExpect first;
  int level;  // a line the reader must log at this level, when text is set
  const char *log;
};

// The session address differs from every media address in the table, so a value taken from the
// wrong c= line is noticed.
const std::string SESSION = "v=0\no=peer 123 456 IN IP4 203.0.113.9\ns=-\nc=IN IP4 203.0.113.9\nt=0 0\n";
// SESSION, PCMU_AUDIO, LONG_KEY and LONG_ADDR need their place above their users: objects in one
// source file are initialized from top to bottom, and READ_CASES builds its strings from some of
// them.
const std::string PCMU_AUDIO = "m=audio 4000 RTP/AVP 0\na=rtpmap:0 PCMU/8000\n";

// Stops at the first entry without a suite, the same end mark the writer obeys. The suite appears
// as its number: in the rows below AES_CM_128_HMAC_SHA1_80 is 1 and AES_CM_128_HMAC_SHA1_32 is 2,
// so "1:1:k1" is tag 1, the first of these suites, key k1.
std::string crypto_summary(const StreamDescription &stream) {
  std::string text;
  for (const StreamCrypto &c : stream.crypto) {
    if (c.suite == CRYPTO_SUITE_NONE) break;
    text += (text.empty() ? "" : ",") + std::to_string(c.tag) + ":" + std::to_string(c.suite) + ":" + c.key;
  }
  return text;
}

// The added part starts right after the 40 characters that are kept, so the cut must give back
// exactly KEY_A, with the lifetime and MKI fields gone.
const std::string LONG_KEY = std::string(KEY_A) + "EXTRA|2^20|1:32";
// 80 characters, well over the 63 that are kept of a media address.
const std::string LONG_ADDR(80, 'h');

// Repeated lines follow different rules: the first direction and the first valid ptime count, so
// abc, 30, 40 gives 30, but the last b=AS counts, so 30, 64 gives 64. Directions are turned to our
// side: a peer that only receives is one we only send to. G722 is announced at 8000 by RTP
// convention though it samples at 16000. A port out of range becomes 0, which rejects the stream
// but keeps its place. A dropped crypto line leaves no gap: tag 2 then sits in the first slot.
const ReadCase READ_CASES[] = {
    {"G722 is read at 16000", "m=audio 4000 RTP/AVP 9\na=rtpmap:9 G722/8000\n", 1,
     {1, STREAM_AUDIO, "", "", 4000, "9 G722/16000/1", 0, 0, STREAM_SEND_RECV, ""}, EngineLogMessage,
     "Found payload G722/16000"},
    {"format 0 without rtpmap comes from the standard profile", "m=audio 4000 RTP/AVP 0 8\na=rtpmap:8 PCMA/8000\n",
     1, {1, STREAM_AUDIO, "", "", 4000, "0 PCMU/8000/1,8 PCMA/8000/1", 0, 0, STREAM_SEND_RECV, ""},
     EngineLogMessage, "Found payload PCMU/8000"},
    {"format 96 without rtpmap is skipped", "m=audio 4000 RTP/AVP 96 0\n", 1,
     {1, STREAM_AUDIO, "", "", 4000, "0 PCMU/8000/1", 0, 0, STREAM_SEND_RECV, ""}, EngineLogError,
     "payload number 96 has no rtpmap and is unknown in AV Profile, ignored."},
    {"a payload number above 127 is skipped even with an rtpmap",
     "m=audio 4000 RTP/AVP 200 0\na=rtpmap:200 PCMU/8000\n", 1,
     {1, STREAM_AUDIO, "", "", 4000, "0 PCMU/8000/1", 0, 0, STREAM_SEND_RECV, ""}, EngineLogError,
     "payload number 200 has no rtpmap"},
    {"channels, fmtp and a strange rtpmap",
     "m=audio 4000 RTP/AVP 97 101\na=rtpmap:x bad\na=rtpmap:97 L16/44100/2\na=rtpmap:101 telephone-event/8000\n"
     "a=fmtp:101 0-15\n",
     1, {1, STREAM_AUDIO, "", "", 4000, "97 L16/44100/2,101 telephone-event/8000/1", 0, 0, STREAM_SEND_RECV, ""},
     EngineLogWarning, "sdp has a strange a= line (x bad) nb=0"},
    {"recvonly is read as send-only", PCMU_AUDIO + "a=recvonly\n", 1,
     {1, STREAM_AUDIO, "", "", 4000, "0 PCMU/8000/1", 0, 0, STREAM_SEND_ONLY, ""}, EngineLogMessage, nullptr},
    {"the first direction attribute decides", PCMU_AUDIO + "a=inactive\na=sendonly\n", 1,
     {1, STREAM_AUDIO, "", "", 4000, "0 PCMU/8000/1", 0, 0, STREAM_INACTIVE, ""}, EngineLogMessage, nullptr},
    {"no direction attribute is send-receive", PCMU_AUDIO, 1,
     {1, STREAM_AUDIO, "", "", 4000, "0 PCMU/8000/1", 0, 0, STREAM_SEND_RECV, ""}, EngineLogMessage, nullptr},
    {"a fourth m= line is not read", PCMU_AUDIO + PCMU_AUDIO + PCMU_AUDIO + PCMU_AUDIO, 3,
     {1, STREAM_AUDIO, "", "", 4000, "0 PCMU/8000/1", 0, 0, STREAM_SEND_RECV, ""}, EngineLogMessage, nullptr},
    {"strange ptime is passed over; last b=AS wins; media c= is kept",
     "m=AUDIO 4000 rtp/avp 0\nc=IN IP4 198.51.100.1\nb=AS:30\nb=CT:99\nb=as:64\na=ptime:abc\na=ptime:30\n"
     "a=ptime:40\n",
     1, {1, STREAM_AUDIO, "", "198.51.100.1", 4000, "0 PCMU/8000/1", 30, 64, STREAM_SEND_RECV, ""},
     EngineLogWarning, "sdp has a strange a=ptime line (abc) "},
    {"port outside 0-65535 rejects the stream", "m=audio 70000 RTP/AVP 0\n", 1,
     {1, STREAM_AUDIO, "", "", 0, "0 PCMU/8000/1", 0, 0, STREAM_SEND_RECV, ""}, EngineLogMessage, nullptr},
    {"other protocol and a named type cut to 31 characters",
     "m=" + std::string(40, 't') + " 5000 UDP/TLA 0\n", 1,
     {0, STREAM_OTHER, "ttttttttttttttttttttttttttttttt", "", 5000, "0 PCMU/8000/1", 0, 0, STREAM_SEND_RECV, ""},
     EngineLogMessage, nullptr},
    {"media address is cut to 63 characters", "m=video 5000 RTP/AVP 0\nc=IN IP4 " + LONG_ADDR + "\n", 1,
     {1, STREAM_VIDEO, "", "hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh", 5000, "0 PCMU/8000/1", 0, 0,
      STREAM_SEND_RECV, ""},
     EngineLogMessage, nullptr},
    {"crypto lines: unknown suite dropped, key cut to 40",
     "m=audio 4000 RTP/SAVP 0\na=crypto:1 AES_CM_256_HMAC_SHA1_80 inline:" + std::string(KEY_A) +
         "\na=crypto:2 AES_CM_128_HMAC_SHA1_80 inline:" + LONG_KEY + "\na=crypto:3 AES_CM_128_HMAC_SHA1_32 inline:" +
         KEY_B + "\n",
     1,
     {2, STREAM_AUDIO, "", "", 4000, "0 PCMU/8000/1", 0, 0, STREAM_SEND_RECV,
      "2:1:MDEyMzQ1Njc4OWFiY2RlZjAxMjM0NTY3ODlhYmNk,3:2:ZmVkY2JhOTg3NjU0MzIxMGZlZGNiYTk4NzY1NDMy"},
     EngineLogWarning, "Failed to parse crypto-algo: 'AES_CM_256_HMAC_SHA1_80'"},
    {"a crypto line with too few words is strange",
     "m=audio 4000 RTP/SAVP 0\na=crypto:1 AES_CM_128_HMAC_SHA1_80\n", 1,
     {2, STREAM_AUDIO, "", "", 4000, "0 PCMU/8000/1", 0, 0, STREAM_SEND_RECV, ""}, EngineLogWarning,
     "sdp has a strange a= line (1 AES_CM_128_HMAC_SHA1_80) nb=2"},
    {"at most four crypto lines are kept",
     "m=audio 4000 RTP/SAVP 0\na=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:k1\na=crypto:2 AES_CM_128_HMAC_SHA1_80 "
     "inline:k2\na=crypto:3 AES_CM_128_HMAC_SHA1_80 inline:k3\na=crypto:4 AES_CM_128_HMAC_SHA1_80 inline:k4\n"
     "a=crypto:5 AES_CM_128_HMAC_SHA1_80 inline:k5\n",
     1, {2, STREAM_AUDIO, "", "", 4000, "0 PCMU/8000/1", 0, 0, STREAM_SEND_RECV, "1:1:k1,2:1:k2,3:1:k3,4:1:k4"},
     EngineLogMessage, "Found: 4 valid crypto lines"},
    {"crypto of a plain RTP stream is not read",
     "m=audio 4000 RTP/AVP 0\na=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:k1\n", 1,
     {1, STREAM_AUDIO, "", "", 4000, "0 PCMU/8000/1", 0, 0, STREAM_SEND_RECV, ""}, EngineLogMessage, nullptr},
};

TEST(SdpReader, ReadsEachTextAsItsDescription) {
  for (const ReadCase &c : READ_CASES) {
    LogRecorder log;
    MediaDescription *md = read_text(crlf(SESSION + c.media));
    // Ends the whole test, since the comparisons below would otherwise read a stream the row
    // doesn't have. Four m= lines must give 3 here, the reader's limit.
    ASSERT_EQ(md->nstreams, c.nstreams) << c.name;
    // The session address must survive even in rows whose stream has a c= line of its own.
    EXPECT_STREQ(md->addr, "203.0.113.9") << c.name;
    const StreamDescription &s = md->streams[0];
    const StreamExpect &e = c.first;
    EXPECT_EQ(s.proto, e.proto) << c.name;
    EXPECT_EQ(s.type, e.type) << c.name;
    EXPECT_STREQ(s.type_other, e.type_other) << c.name;
    EXPECT_STREQ(s.addr, e.addr) << c.name;
    EXPECT_EQ(s.port, e.port) << c.name;
    EXPECT_EQ(payload_names(s), e.payloads) << c.name;
    EXPECT_EQ(s.ptime, e.ptime) << c.name;
    EXPECT_EQ(s.bandwidth, e.bandwidth) << c.name;
    EXPECT_EQ(s.dir, e.dir) << c.name;
    EXPECT_EQ(crypto_summary(s), e.crypto) << c.name;
    if (c.log != nullptr) {
      EXPECT_TRUE(log.has(c.level, c.log)) << c.name << "\n" << log.all();
    }
    media_description_unref(md);
  }
}

// The table looks at neither the session's bandwidth nor the fmtp text, so both are checked here.
// b=AS:50 followed by b=as:120 gives 120: the last one counts and case doesn't matter.
TEST(SdpReader, SessionBandwidthLastAsLineWinsAndFmtpIsKept) {
  MediaDescription *md = read_text(crlf("v=0\no=p 1 1 IN IP4 203.0.113.9\ns=-\nc=IN IP4 203.0.113.9\nb=AS:50\n"
                                        "b=as:120\nt=0 0\nm=audio 4000 RTP/AVP 18\na=rtpmap:18 G729/8000\n"
                                        "a=fmtp:18 annexb=no\n"));
  EXPECT_EQ(md->bandwidth, 120);
  // The list holds untyped pointers, so the cast must name the type the reader stored. The peer's
  // fmtp lands in recv_fmtp.
  const auto *g729 = static_cast<const PayloadType *>(md->streams[0].payloads->data);
  EXPECT_STREQ(g729->recv_fmtp, "annexb=no");
  media_description_unref(md);
}

// The m= line lists format 0 three hundred times, and 128 payloads are kept. The unreadable rtpmap
// line concerns the whole stream, so a warning for each format would flood the log; one is
// allowed.
TEST(SdpReader, ALongFormatListIsBoundedAndStrangeLinesAreToldOnce) {
  std::string formats;
  for (int i = 0; i < 300; i++) formats += " 0";
  LogRecorder log;
  MediaDescription* md = read_text(crlf(SESSION + "m=audio 4000 RTP/AVP" + formats + "\na=rtpmap:odd\n"));
  EXPECT_EQ(bctbx_list_size(md->streams[0].payloads), 128u);
  const std::string lines = log.all();
  const std::string strange = "sdp has a strange a= line (odd)";
  const size_t first = lines.find(strange);
  ASSERT_NE(first, std::string::npos);
  // Searching from one past the first hit finds a second warning if there is one.
  EXPECT_EQ(lines.find(strange, first + 1), std::string::npos);
  media_description_unref(md);
}

// The first text fills two stream slots and the second only one. Slot 1 must end up without
// payloads, or a stream of the old text would live on behind nstreams.
TEST(SdpReader, ReadingAgainReplacesEarlierStreams) {
  MediaDescription *md = read_text(crlf(SESSION + PCMU_AUDIO + PCMU_AUDIO));
  const std::string video = crlf(SESSION + "m=video 6000 RTP/AVP 0\n");
  sdp_message_t *msg = sdp_parse_text(video.data(), video.size());
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(sdp_to_media_description(msg, md), 0);
  // The parsed message can go before the checks, which read only the description.
  sdp_message_free(msg);
  EXPECT_EQ(md->nstreams, 1);
  EXPECT_EQ(md->streams[0].type, STREAM_VIDEO);
  EXPECT_EQ(md->streams[1].payloads, nullptr);
  media_description_unref(md);
}

// The buffer holds exactly the body's bytes, with no NUL behind: the sanitizer build catches any
// read past them (libosip2 alone reads one byte too far on an m= line without formats).
TEST(SdpReader, ParsesABodyWithoutReadingPastIt) {
  const std::string body = crlf(SESSION + "m=audio 7078 RTP/AVP\n");
  // A std::string keeps a NUL behind its text, which would hide a read one byte too far. The
  // vector's storage ends with the last byte of the body.
  const std::vector<char> exact(body.begin(), body.end());
  sdp_message_t *msg = sdp_parse_text(exact.data(), exact.size());
  ASSERT_NE(msg, nullptr);
  EXPECT_STREQ(sdp_message_m_proto_get(msg, 0), "RTP/AVP");
  sdp_message_free(msg);
  const std::string garbage = "not an sdp";
  // Refused text gives null, so there is no message to free.
  EXPECT_EQ(sdp_parse_text(garbage.data(), garbage.size()), nullptr);
}

// Reads an offer, writes it, reads the result and compares the two descriptions. The directions
// used, sendrecv and inactive, mean the same from either side; recvonly would not do, as it is
// read as send-only and then written as sendonly.
TEST(SdpRoundTrip, ReadThenWriteKeepsStreamsAndCrypto) {
  // Format 0 has no rtpmap here and is filled in from the standard profile. The video stream has
  // its own address, so the media c= line is exercised too.
  const std::string offer = crlf(
      "v=0\no=peer 123 456 IN IP4 203.0.113.9\ns=-\nc=IN IP4 203.0.113.9\nb=AS:100\nt=0 0\n"
      "m=audio 4000 RTP/SAVP 18 0 101\nb=AS:80\na=crypto:1 AES_CM_128_HMAC_SHA1_32 inline:" +
      std::string(KEY_A) + "\na=crypto:2 AES_CM_128_HMAC_SHA1_80 inline:" + KEY_B +
      "\na=ptime:20\na=rtpmap:18 G729/8000\na=fmtp:18 annexb=no\na=rtpmap:101 telephone-event/8000\n"
      "a=fmtp:101 0-15\na=sendrecv\n"
      "m=video 6000 RTP/AVP 99\nc=IN IP4 198.51.100.1\na=rtpmap:99 H264/90000\na=inactive\n");
  MediaDescription *read = read_text(offer);
  const std::string written = write_text(read);
  // The peer's name and numbers aren't carried over: "peer 123 456" comes back as "- 829 928".
  // Only its address remains.
  EXPECT_NE(written.find("o=- 829 928 IN IP4 203.0.113.9\r\n"), std::string::npos) << written;
  // Searched as one string, so the two crypto lines must be adjacent and in the order of the
  // offer, each with its own tag and key.
  EXPECT_NE(written.find("a=crypto:1 AES_CM_128_HMAC_SHA1_32 inline:" + std::string(KEY_A) + "\r\n"
                         "a=crypto:2 AES_CM_128_HMAC_SHA1_80 inline:" + KEY_B + "\r\n"),
            std::string::npos)
      << written;
  MediaDescription *again = read_text(written);
  EXPECT_TRUE(media_description_equals(read, again)) << written;
  // Crypto, payloads, ptime and bandwidths are compared on their own as well, so a loss in one of
  // them is named directly in the failure.
  EXPECT_EQ(crypto_summary(again->streams[0]), crypto_summary(read->streams[0]));
  EXPECT_EQ(payload_names(again->streams[0]), "18 G729/8000/1,0 PCMU/8000/1,101 telephone-event/8000/1");
  EXPECT_EQ(again->streams[0].ptime, 20);
  EXPECT_EQ(again->streams[0].bandwidth, 80);
  EXPECT_EQ(again->bandwidth, 100);
  EXPECT_EQ(again->streams[1].proto, MEDIA_PROTO_RTP_AVP);
  EXPECT_EQ(again->streams[1].type, STREAM_VIDEO);
  EXPECT_EQ(again->streams[1].port, 6000);
  media_description_unref(again);
  media_description_unref(read);
}

}  // namespace
