/*
 * Builds local media descriptions from hand-filled call parameters and compares the streams,
 * payload lists, bandwidths and SRTP keys that come out. The description tests start from
 * audio_call(), change the fields they are about, pass them with a fresh CodecCore to
 * make_local_media_description and release the result with media_description_unref. Payload lists
 * are compared as text from list_names, so the order counts as well as the payload numbers. The
 * last test calls random_key_text directly, without a core.
 */
#include "SipEngine/core/local_media.h"

#include "SipEngine/core/bandwidth.h"
#include "tests/SipEngine/core/codec_test_support.h"

#include <gtest/gtest.h>

#include <set>

using namespace codec_test;

namespace {

LocalMediaParams audio_call() {
  LocalMediaParams params;
  params.local_address = "192.168.1.5";
  params.username = "1001";
  params.media_flags = MediaAudio;
  params.audio_port = 7078;
  params.video_port = 9078;
  params.data_port = 9080;
  return params;
}

TEST(LocalMedia, AudioOfferInPreferenceOrderWithTheCoresBandwidth) {
  CodecCore c;
  core_set_download_bandwidth(&c.core, 100);
  // The set is passed as 18, 0, 8 but the offer below reads 0, 8, 18: this call picks which codecs
  // are on and does not set their order.
  c.enable_only({18, 0, 8, 101});
  const LocalMediaParams params = audio_call();
  MediaDescription* md = make_local_media_description(&c.core, &params, 3, 7);
  ASSERT_EQ(md->nstreams, 1);
  EXPECT_EQ(md->session_ver, 3);
  EXPECT_EQ(md->session_id, 7);
  EXPECT_STREQ(md->addr, "192.168.1.5");
  EXPECT_STREQ(md->username, "1001");
  EXPECT_EQ(md->bandwidth, 100);
  const StreamDescription& audio = md->streams[0];
  EXPECT_EQ(audio.proto, MEDIA_PROTO_RTP_AVP);
  EXPECT_EQ(audio.type, STREAM_AUDIO);
  EXPECT_STREQ(audio.addr, "192.168.1.5");
  EXPECT_EQ(audio.port, 7078);
  // Less than the session's 100, and the same 80 that the video test takes off its 512.
  EXPECT_EQ(audio.bandwidth, 80);
  EXPECT_EQ(list_names(audio.payloads), "PCMU/0,PCMA/8,G729/18,telephone-event/101");
  // A first entry without a suite means the stream offers no SRTP.
  EXPECT_EQ(audio.crypto[0].suite, CRYPTO_SUITE_NONE);
  media_description_unref(md);
}

TEST(LocalMedia, CallLimitDropsCodecsTooFastForIt) {
  CodecCore c;
  LocalMediaParams params = audio_call();
  // PCMU and PCMA carry 64 kbit/s of audio, so they cannot fit in 30; the 8 kbit/s of G729 leaves
  // room for packet headers.
  params.bandwidth_limit_kbits = 30;
  MediaDescription* md = make_local_media_description(&c.core, &params, 1, 1);
  EXPECT_EQ(list_names(md->streams[0].payloads), "G729/18,telephone-event/101");
  EXPECT_EQ(md->streams[0].bandwidth, 0);  // unlimited core: no b= line
  media_description_unref(md);
}

TEST(LocalMedia, IceCallOffersOnlyTheIceCodecSet) {
  CodecCore c;
  c.table.add(make_payload(100, "opus", 48000, 2), 32000);
  c.table.add(make_payload(102, "speex", 8000, 1), 8000);
  payload_type_set_flag(c.table.at(100), PAYLOAD_TYPE_ENABLED);
  payload_type_set_flag(c.table.at(102), PAYLOAD_TYPE_ENABLED);
  // The place in audio_codecs decides the place in the offer: the prepended speex comes out first,
  // the appended opus after telephone-event.
  c.core.audio_codecs = bctbx_list_append(c.core.audio_codecs, c.table.at(100));
  c.core.audio_codecs = bctbx_list_prepend(c.core.audio_codecs, c.table.at(102));
  LocalMediaParams params = audio_call();
  MediaDescription* plain = make_local_media_description(&c.core, &params, 1, 1);
  EXPECT_EQ(list_names(plain->streams[0].payloads), "speex/102,G722/9,PCMU/0,PCMA/8,G729/18,telephone-event/101,opus/100");
  // Only this field changes, so speex and opus vanish because of ICE although both are still
  // enabled; the others keep their order.
  params.ice = true;
  MediaDescription* ice = make_local_media_description(&c.core, &params, 1, 1);
  EXPECT_EQ(list_names(ice->streams[0].payloads), "G722/9,PCMU/0,PCMA/8,G729/18,telephone-event/101");
  // Both filters now apply together: of the ICE set, only G729 and telephone-event also pass the
  // 30 kbit/s limit.
  params.bandwidth_limit_kbits = 30;
  MediaDescription* narrow = make_local_media_description(&c.core, &params, 1, 1);
  EXPECT_EQ(list_names(narrow->streams[0].payloads), "G729/18,telephone-event/101");
  media_description_unref(narrow);
  media_description_unref(ice);
  media_description_unref(plain);
}

TEST(LocalMedia, VideoAndDataStreamsTakeTheSessionAddress) {
  CodecCore c;
  core_set_download_bandwidth(&c.core, 512);
  update_audio_bandwidth(&c.core);
  LocalMediaParams params = audio_call();
  params.media_flags = MediaAudio | MediaVideo | MediaData;
  MediaDescription* md = make_local_media_description(&c.core, &params, 1, 1);
  ASSERT_EQ(md->nstreams, 3);
  EXPECT_EQ(md->streams[1].type, STREAM_VIDEO);
  EXPECT_EQ(md->streams[1].port, 9078);
  // An empty stream address means that the session's address holds for it.
  EXPECT_STREQ(md->streams[1].addr, "");
  EXPECT_EQ(md->streams[1].bandwidth, 422);  // 512 less 80 for audio less 10
  EXPECT_EQ(list_names(md->streams[1].payloads), "H264/99");
  EXPECT_EQ(md->streams[2].type, STREAM_DATA);
  EXPECT_EQ(md->streams[2].port, 9080);
  EXPECT_EQ(list_names(md->streams[2].payloads), "RUDP/115");
  media_description_unref(md);

  // With audio off, video moves to index 0: no slot is left for a medium that is not asked for,
  // and the address goes with the first position, not with audio.
  params.media_flags = MediaVideo;
  md = make_local_media_description(&c.core, &params, 1, 1);
  ASSERT_EQ(md->nstreams, 1);
  EXPECT_STREQ(md->streams[0].addr, "192.168.1.5");  // the first stream has it
  media_description_unref(md);
}

// Takes the base64 alphabet without '=' padding. An empty text passes as well, so the caller
// checks the length on its own. The cast keeps isalnum defined where char is signed.
bool is_base64(const char* text) {
  for (; *text != '\0'; text++)
    if (!std::isalnum(static_cast<unsigned char>(*text)) && *text != '+' && *text != '/') return false;
  return true;
}

TEST(LocalMedia, SrtpOfferHasTwoFreshKeysPerStream) {
  CodecCore c;
  LocalMediaParams params = audio_call();
  params.srtp = true;
  params.media_flags = MediaAudio | MediaVideo;
  std::set<std::string> keys;
  for (int call = 0; call < 3; call++) {
    MediaDescription* md = make_local_media_description(&c.core, &params, 1, 1);
    const StreamDescription& audio = md->streams[0];
    const StreamDescription& video = md->streams[1];
    EXPECT_EQ(audio.proto, MEDIA_PROTO_RTP_SAVP);
    EXPECT_EQ(video.proto, MEDIA_PROTO_RTP_SAVP);
    EXPECT_EQ(audio.crypto[0].tag, 1);
    // SDP lists crypto entries in order of preference: audio puts the suite with the short 32-bit
    // tag first, video the one with 80 bits.
    EXPECT_EQ(audio.crypto[0].suite, AES_CM_128_HMAC_SHA1_32);
    EXPECT_EQ(audio.crypto[1].tag, 2);
    EXPECT_EQ(audio.crypto[1].suite, AES_CM_128_HMAC_SHA1_80);
    EXPECT_EQ(video.crypto[0].suite, AES_CM_128_HMAC_SHA1_80);
    EXPECT_EQ(video.crypto[1].suite, AES_CM_128_HMAC_SHA1_32);
    // The entry after the last one in use has no suite, which ends the list.
    EXPECT_EQ(audio.crypto[2].suite, CRYPTO_SUITE_NONE);
    for (const StreamDescription* s : {&audio, &video}) {
      for (int i = 0; i < 2; i++) {
        EXPECT_EQ(std::strlen(s->crypto[i].key), 40u);
        EXPECT_TRUE(is_base64(s->crypto[i].key)) << s->crypto[i].key;
        keys.insert(s->crypto[i].key);
      }
    }
    media_description_unref(md);
  }
  // Three calls, two streams and two keys each make 12. The set drops repeats, so a key reused
  // between calls, streams or entries would leave fewer.
  EXPECT_EQ(keys.size(), 12u);
}

TEST(LocalMedia, RandomKeyTextIsCutAt40Characters) {
  char out[CRYPTO_KEY_SIZE];
  // Base64 turns each started group of 3 bytes into 4 characters: 16 bytes give 6 groups and 24
  // characters, while 64 bytes would give 88 and are cut to 40.
  EXPECT_EQ(random_key_text(16, out), 1);
  EXPECT_EQ(std::strlen(out), 24u);
  EXPECT_EQ(random_key_text(64, out), 1);
  EXPECT_EQ(std::strlen(out), 40u);
  sdp_test::LogRecorder log;
  // The buffer still holds the 40 characters of the call before, so the empty text below shows
  // that a failure clears it.
  EXPECT_EQ(random_key_text(0, out), 0);
  EXPECT_STREQ(out, "");
  EXPECT_TRUE(log.has(EngineLogError, "Failed to b64 encode key"));
}

}  // namespace
