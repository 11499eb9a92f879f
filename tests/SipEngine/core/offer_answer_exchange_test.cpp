// Two sides negotiate through SDP text as they would in an INVITE and its 200: the offerer's local
// description is written, read by the answerer, answered, written again and read back.
#include "SipEngine/core/local_media.h"
#include "SipEngine/sal/offer_answer.h"
#include "tests/SipEngine/core/codec_test_support.h"

#include <gtest/gtest.h>

using namespace codec_test;

namespace {

// Writes the description as SDP and parses it again, so the other side sees only what the text
// carries. The result is a new description that the caller has to unref.
MediaDescription* through_text(const MediaDescription* md) {
  return sdp_test::read_text(sdp_test::write_text(md));
}

LocalMediaParams side(const char* address, int port, bool srtp) {
  LocalMediaParams params;
  params.local_address = address;
  params.username = "1001";
  params.audio_port = port;
  params.srtp = srtp;
  return params;
}

// One negotiation and the four descriptions it leaves behind. The two results exist from the start
// because make_answer and process_answer fill in what they are given. The two local ones are made
// by run, which is meant to be called once: a second call would overwrite their pointers without
// releasing them.
struct Exchange {
  CodecCore offerer, answerer;
  MediaDescription* offer = nullptr;
  MediaDescription* answerer_local = nullptr;
  MediaDescription* answer = media_description_new();    // answerer's result
  MediaDescription* accepted = media_description_new();  // offerer's result
  void run(bool offer_srtp, bool answer_srtp) {
    const LocalMediaParams a = side("192.0.2.1", 7078, offer_srtp);
    const LocalMediaParams b = side("192.0.2.2", 8078, answer_srtp);
    offer = make_local_media_description(&offerer.core, &a, 1, 1);
    answerer_local = make_local_media_description(&answerer.core, &b, 1, 1);
    MediaDescription* received_offer = through_text(offer);
    make_answer(answerer_local, received_offer, answer, true);
    MediaDescription* received_answer = through_text(answer);
    // The offerer matches the answer against the same description it sent. One built anew would
    // carry other random keys.
    process_answer(offer, received_answer, accepted);
    // The tests read the results after this point, so these must not borrow anything from the
    // received copies.
    media_description_unref(received_answer);
    media_description_unref(received_offer);
  }
  ~Exchange() {
    // The local descriptions are null until run has made them.
    for (MediaDescription* md : {offer, answerer_local, answer, accepted})
      if (md != nullptr) media_description_unref(md);
  }
};

TEST(OfferAnswerExchange, PlainCallSettlesOnTheOfferersFirstCommonCodec) {
  Exchange e;
  e.answerer.enable_only({0, 8, 101});  // the answerer has no G722 or G729
  e.run(false, false);
  // The offer's order decides: G722 stands first but the answerer lacks it, so PCMU is the first
  // common codec. PCMA is left out although both sides have it, while telephone-event comes along.
  EXPECT_EQ(list_names(e.answer->streams[0].payloads), "PCMU/0,telephone-event/101");
  EXPECT_EQ(e.answer->streams[0].port, 8078);
  const StreamDescription& s = e.accepted->streams[0];
  EXPECT_EQ(list_names(s.payloads), "PCMU/0,telephone-event/101");
  // The offerer's result holds the answerer's address and port, which is where its media has to
  // go.
  EXPECT_STREQ(e.accepted->addr, "192.0.2.2");
  EXPECT_EQ(s.port, 8078);
  EXPECT_EQ(s.dir, STREAM_SEND_RECV);
}

TEST(OfferAnswerExchange, SrtpPairsOneSuiteWithEachSidesKey) {
  Exchange e;
  e.run(true, true);
  const StreamDescription& answered = e.answer->streams[0];
  const StreamDescription& accepted = e.accepted->streams[0];
  const StreamDescription& offered = e.offer->streams[0];
  const StreamDescription& answerer_own = e.answerer_local->streams[0];
  // The offerer's first entry (tag 1, the 32-bit suite) is the common one.
  EXPECT_EQ(answered.crypto[0].tag, 1);
  EXPECT_EQ(answered.crypto[0].suite, AES_CM_128_HMAC_SHA1_32);
  // The suite comes from the offer, the key from the answerer's own entry at index 0, since each
  // side sends under a key of its own.
  EXPECT_STREQ(answered.crypto[0].key, answerer_own.crypto[0].key);
  EXPECT_EQ(accepted.port, 8078);
  EXPECT_EQ(accepted.crypto[0].tag, 1);
  EXPECT_EQ(accepted.crypto[0].suite, AES_CM_128_HMAC_SHA1_32);
  EXPECT_STREQ(accepted.crypto[0].key, answerer_own.crypto[0].key);  // the peer's key to decrypt with
  EXPECT_STRNE(accepted.crypto[0].key, offered.crypto[0].key);
}

TEST(OfferAnswerExchange, SecureOfferToAPlainSideIsRejected) {
  Exchange e;
  // Only the offerer asks for SRTP, so the secure stream finds no counterpart and both results
  // count as empty.
  e.run(true, false);
  EXPECT_TRUE(media_description_empty(e.answer));
  EXPECT_TRUE(media_description_empty(e.accepted));
}

TEST(OfferAnswerExchange, PlainOfferToASecureOnlySideIsRejectedForWantOfKeys) {
  Exchange e;
  e.run(false, true);
  EXPECT_EQ(e.answer->streams[0].proto, MEDIA_PROTO_RTP_SAVP);
  // Port 0 is how SDP refuses a stream while keeping its place. The answer still names the secure
  // profile of the answerer.
  EXPECT_EQ(e.answer->streams[0].port, 0);
  EXPECT_TRUE(media_description_empty(e.accepted));
}

}  // namespace
