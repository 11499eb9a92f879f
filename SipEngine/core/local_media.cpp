/*
 * Builds the media description of a call from the core's codec lists and the call's parameters.
 * Streams are appended in the fixed order audio, video, data, each with its own payload list, and
 * a second pass then gives the secured ones their keys. With ICE, audio is filtered here by a
 * fixed set of codec names; other lists come from usable_codec_list. Key text is made from the
 * system's random source by random_key_text.
 */
#include "SipEngine/core/local_media.h"

#include "SipEngine/core/bandwidth.h"
#include "SipEngine/core/call_core.h"
#include "SipEngine/core/codecs.h"
#include "SipEngine/core/data_provider.h"
#include "SipEngine/sal/engine_log.h"

#include <ortp/b64.h>

#include <sys/random.h>

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

constexpr int SRTP_KEY_BYTES = 30;  // 16-byte master key and 14-byte salt
const char* const ICE_CODECS[] = {"iSAC", "iLBC", "GSM", "G722", "G729", "PCMU", "PCMA", "telephone-event"};

// Names are compared without regard to case, and a payload without a name never matches.
bool in_ice_codec_set(const PayloadType* pt) {
  if (pt->mime_type == nullptr) return false;
  for (const char* name : ICE_CODECS)
    if (strcasecmp(pt->mime_type, name) == 0) return true;
  return false;
}

void copy_text(char* field, size_t size, const char* text) {
  std::snprintf(field, size, "%s", text != nullptr ? text : "");
}

// Keeps the order of the core's list. The description gets clones, so its payloads are separate
// from the core's own codec entries.
bctbx_list_t* ice_audio_payloads(CallCore* core, int limit_kbits) {
  bctbx_list_t* payloads = nullptr;
  for (const bctbx_list_t* it = core->audio_codecs; it != nullptr; it = it->next) {
    auto* pt = static_cast<PayloadType*>(it->data);
    if (!payload_type_enabled(pt) || !in_ice_codec_set(pt)) continue;
    // A limit of 0 means none, so the bandwidth test is skipped.
    if (limit_kbits > 0 && !codec_usable_for_bandwidth(core, pt, limit_kbits)) {
      engine_message("Codec %s/%i eliminated because of audio bandwidth constraint.", pt->mime_type, pt->clock_rate);
      continue;
    }
    payloads = bctbx_list_append(payloads, payload_type_clone(pt));
  }
  return payloads;
}

// Claims the next free slot and returns a reference into the description, through which the caller
// adds payloads and bandwidth.
StreamDescription& add_stream(MediaDescription* md, const LocalMediaParams* params, int type, int port) {
  StreamDescription& stream = md->streams[md->nstreams];
  stream.type = type;
  stream.port = port;
  stream.proto = params->srtp ? MEDIA_PROTO_RTP_SAVP : MEDIA_PROTO_RTP_AVP;
  // Later streams take the session address.
  if (md->nstreams == 0) copy_text(stream.addr, sizeof stream.addr, params->local_address);
  md->nstreams++;
  return stream;
}

// Audio prefers the 32-bit tag first; video and data the 80-bit one.
void add_keys(StreamDescription& stream) {
  const bool audio = stream.type == STREAM_AUDIO;
  const int suites[2] = {audio ? AES_CM_128_HMAC_SHA1_32 : AES_CM_128_HMAC_SHA1_80,
                         audio ? AES_CM_128_HMAC_SHA1_80 : AES_CM_128_HMAC_SHA1_32};
  // Tags are 1 and 2 in order of preference. An entry whose key could not be made gets no suite,
  // so it never pairs a suite with an empty key.
  for (int i = 0; i < 2; i++) {
    StreamCrypto& crypto = stream.crypto[i];
    crypto.tag = i + 1;
    crypto.suite = random_key_text(SRTP_KEY_BYTES, crypto.key) ? suites[i] : CRYPTO_SUITE_NONE;
  }
}

}  // namespace

// The output starts out empty and stays so on failure. For 30 bytes, the text is 40 characters
// long.
int random_key_text(int count, char* out) {
  out[0] = '\0';
  if (count <= 0) {
    engine_error("Failed to b64 encode key");
    return 0;
  }
  std::vector<unsigned char> bytes(static_cast<size_t>(count));
  size_t filled = 0;
  while (filled < bytes.size()) {
    // One call may deliver fewer bytes than asked, hence the loop. An error ends it early, and the
    // partly filled buffer then counts as a failure instead of yielding a weaker key.
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got <= 0) break;
    filled += static_cast<size_t>(got);
  }
  // Base64 turns each started group of 3 bytes into 4 characters, plus the NUL: 30 bytes need (30
  // + 2) / 3 * 4 + 1 = 41.
  std::vector<char> text((bytes.size() + 2) / 3 * 4 + 1, '\0');
  const size_t length =
      filled == bytes.size() ? b64::b64_encode(bytes.data(), bytes.size(), text.data(), text.size()) : 0;
  if (length == 0) {
    engine_error("Failed to b64 encode key");
    return 0;
  }
  // Longer text is cut so that it fits the key field with its NUL.
  const size_t kept = std::min<size_t>(length, CRYPTO_KEY_SIZE - 1);
  std::memcpy(out, text.data(), kept);
  out[kept] = '\0';
  return 1;
}

MediaDescription* make_local_media_description(CallCore* core, const LocalMediaParams* params, int version, int id) {
  MediaDescription* md = media_description_new();
  if (md == nullptr) return nullptr;
  md->session_ver = version;
  md->session_id = id;
  copy_text(md->addr, sizeof md->addr, params->local_address);
  copy_text(md->username, sizeof md->username, params->username);
  md->bandwidth = core->download_bandwidth;
  // A call that names no media gets audio.
  const unsigned flags = params->media_flags != 0 ? params->media_flags : static_cast<unsigned>(MediaAudio);
  if (flags & MediaAudio) {
    StreamDescription& audio = add_stream(md, params, STREAM_AUDIO, params->audio_port);
    audio.payloads = params->ice ? ice_audio_payloads(core, params->bandwidth_limit_kbits)
                                 : usable_codec_list(core, core->audio_codecs, params->bandwidth_limit_kbits);
    if (core->audio_download_limit > 0) audio.bandwidth = core->audio_download_limit;
  }
  if (flags & MediaVideo) {
    StreamDescription& video = add_stream(md, params, STREAM_VIDEO, params->video_port);
    video.payloads = usable_codec_list(core, core->video_codecs, 0);
    if (core->video_download_limit > 0) video.bandwidth = core->video_download_limit;
  }
  if (flags & MediaData) {
    StreamDescription& data = add_stream(md, params, STREAM_DATA, params->data_port);
    data.payloads = usable_codec_list(core, core->data_codecs, 0);
  }
  // Keys come last because add_keys reads the type and protocol that add_stream stored.
  for (int i = 0; i < md->nstreams; i++) {
    if (md->streams[i].proto == MEDIA_PROTO_RTP_SAVP) add_keys(md->streams[i]);
  }
  return md;
}
