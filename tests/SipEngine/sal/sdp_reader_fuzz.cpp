// Peer SDP through libosip2's parser into a description, written back and read again, then
// answered and taken as an answer to our offer: nothing may crash, leak or leave a field out of
// range.
#include "SipEngine/sal/offer_answer.h"
#include "SipEngine/sal/sdp_media.h"

#include "SipEngine/sal/engine_log.h"

#include <osipparser2/osip_port.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Turns arbitrary bytes into a media description, then uses it both as a peer's offer and as a
// peer's answer against one fixed local description. check_ranges aborts on a count, port,
// direction, protocol or payload number out of bounds, or on a checked text without a NUL inside
// its buffer, so that silent damage becomes a crash the fuzzer reports. The local description is
// built once and shared by all inputs; the others belong to one input and are released before it
// ends, or leaks would add up.
void check_ranges(const MediaDescription* md) {
  if (md->nstreams < 0 || md->nstreams > MEDIA_MAX_STREAMS) std::abort();
  if (strnlen(md->addr, MEDIA_ADDR_SIZE) == MEDIA_ADDR_SIZE) std::abort();
  for (int i = 0; i < md->nstreams; i++) {
    const StreamDescription& s = md->streams[i];
    if (s.port < 0 || s.port > 65535 || s.dir < 0 || s.dir > 3 || s.proto < 0 || s.proto > 2) std::abort();
    if (strnlen(s.type_other, STREAM_TYPE_OTHER_SIZE) == STREAM_TYPE_OTHER_SIZE) std::abort();
    for (const StreamCrypto& c : s.crypto)
      if (strnlen(c.key, CRYPTO_KEY_SIZE) == CRYPTO_KEY_SIZE) std::abort();
    for (const bctbx_list_t* it = s.payloads; it != nullptr; it = it->next) {
      const int number = payload_type_get_number(static_cast<const PayloadType*>(it->data));
      if (number < 0 || number > 127) std::abort();
    }
  }
}

// Null means the parser refused the text; otherwise the caller owns the result. The conversion's
// return value isn't used, so even a failed conversion must leave fields within range.
MediaDescription* read_sdp(const char* text, size_t length) {
  sdp_message_t* msg = sdp_parse_text(text, length);
  if (msg == nullptr) return nullptr;
  MediaDescription* md = media_description_new();
  sdp_to_media_description(msg, md);
  sdp_message_free(msg);
  return md;
}

MediaDescription* read_sdp_text(const char* text) { return read_sdp(text, std::strlen(text)); }

// What we offer: plain audio with telephone-event, secure video.
const MediaDescription* our_side() {
  static const MediaDescription* local = [] {
    MediaDescription* md = read_sdp_text(
        "v=0\r\no=1001 829 928 IN IP4 192.0.2.1\r\ns=call\r\nc=IN IP4 192.0.2.1\r\nt=0 0\r\n"
        "m=audio 7078 RTP/AVP 0 8 18 101\r\na=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-15\r\n"
        "m=video 9078 RTP/SAVP 99 98\r\na=rtpmap:99 H264/90000\r\na=fmtp:99 packetization-mode=1\r\n"
        "a=rtpmap:98 H264/90000\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:MDEyMzQ1Njc4OWFiY2RlZjAxMjM0NTY3ODlh\r\n"
        "a=crypto:2 AES_CM_128_HMAC_SHA1_32 inline:ZmVkY2JhOTg3NjU0MzIxMGZlZGNiYTk4NzY1\r\n");
    // Without both streams the negotiation would quietly exercise less, so a broken fixed text
    // stops the run at once.
    if (md == nullptr || md->nstreams != 2) std::abort();
    return md;
  }();
  return local;
}

// The peer's text plays both roles, whatever it contains, so process_answer also meets streams
// that don't fit our offer.
void negotiate(const MediaDescription* peer) {
  MediaDescription* answer = media_description_new();
  make_answer(our_side(), peer, answer, true);
  check_ranges(answer);
  // Converted only to run the writer on a negotiated description; the message is dropped.
  sdp_message_free(sdp_from_media_description(answer));
  MediaDescription* accepted = media_description_new();
  process_answer(our_side(), peer, accepted);
  check_ranges(accepted);
  media_description_unref(accepted);
  media_description_unref(answer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool silenced = [] {
    engine_log_set_level_mask(0);
    return true;
  }();
  (void)silenced;
  // Exactly the fuzzer's bytes, with no NUL behind them, as a received body would be.
  MediaDescription* md = read_sdp(reinterpret_cast<const char*>(data), size);
  if (md == nullptr) return 0;
  check_ranges(md);
  negotiate(md);
  sdp_message_t* written = sdp_from_media_description(md);
  // Starts as null so that osip_free below has a defined value when nothing was printed.
  char* printed = nullptr;
  if (written != nullptr && sdp_message_to_str(written, &printed) == 0 && printed != nullptr) {
    MediaDescription* again = read_sdp(printed, std::strlen(printed));
    // Written text that can't be read again is tolerated; only a description that does come back
    // is checked.
    if (again != nullptr) {
      check_ranges(again);
      media_description_unref(again);
    }
  }
  osip_free(printed);
  sdp_message_free(written);
  media_description_unref(md);
  return 0;
}
