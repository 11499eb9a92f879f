// Peer SDP through libosip2's parser into a description, written back and read again: nothing may
// crash, leak or leave a field out of range.
#include "SipEngine/sal/sdp_media.h"

#include "SipEngine/sal/engine_log.h"

#include <osipparser2/osip_port.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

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

MediaDescription* read_sdp(const char* text, size_t length) {
  sdp_message_t* msg = sdp_parse_text(text, length);
  if (msg == nullptr) return nullptr;
  MediaDescription* md = media_description_new();
  sdp_to_media_description(msg, md);
  sdp_message_free(msg);
  return md;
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
  sdp_message_t* written = sdp_from_media_description(md);
  char* printed = nullptr;
  if (written != nullptr && sdp_message_to_str(written, &printed) == 0 && printed != nullptr) {
    MediaDescription* again = read_sdp(printed, std::strlen(printed));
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
