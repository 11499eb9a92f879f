/*
 * Works out how much of the link audio and video may use and which codecs fit. Each direction's
 * limit is split into an audio part, capped at the bandwidth of a reference audio codec, and a
 * video part made from the rest. The codec checks compare a codec with the tighter of the two
 * directions. They read the stored parts, so a change of a limit or of the reference codec must be
 * followed by split_limits.
 */
#include "SipEngine/core/bandwidth.h"

#include "SipEngine/core/call_core.h"
#include "SipEngine/core/codecs.h"
#include "SipEngine/sal/engine_log.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

constexpr int IPV4_HEADER = 20;
constexpr int UDP_HEADER = 8;
constexpr int RTP_HEADER = 12;
constexpr int PACKETS_PER_SECOND = 50;
constexpr int UNLIMITED = -1;
constexpr int VIDEO_BITRATE_UNLIMITED = 1500000;
constexpr int NARROW_LIMIT = 200;  // below it, with video on, no wideband audio above 16 kHz

// Speex narrowband runs at its high-quality rate where the uplink can carry it.
int effective_bitrate(const CallCore* core, const PayloadType* pt) {
  if (pt->mime_type != nullptr && strcasecmp(pt->mime_type, "speex") == 0 && pt->clock_rate == 8000) {
    const int up = core->upload_bandwidth;
    // With an uplink of 64 the higher rate is used only while video is off; above 128 video no
    // longer matters.
    if (up > 128 || (up >= 33 && up <= 128 && !core->video_enabled)) return 15000;
  }
  return pt->normal_bitrate;
}

// Audio and video parts of one limit; the video part keeps 10 kbit/s of headroom.
void split_limit(int limit, int audio_codec_bandwidth, int* audio_part, int* video_part) {
  if (limit == 0) {
    *audio_part = UNLIMITED;
    *video_part = UNLIMITED;
    return;
  }
  *audio_part = std::min(limit, audio_codec_bandwidth);
  // A limit of 100 with an 80 kbit/s codec gives audio 80 and video 20 - 10 = 10. With a limit of
  // 64 audio takes it all and video gets 0, which means no video, unlike -1.
  const int rest = limit - *audio_part;
  *video_part = rest <= 10 ? 0 : rest - 10;
}

void split_limits(CallCore* core) {
  split_limit(core->download_bandwidth, core->audio_codec_bandwidth, &core->audio_download_limit,
              &core->video_download_limit);
  split_limit(core->upload_bandwidth, core->audio_codec_bandwidth, &core->audio_upload_limit,
              &core->video_upload_limit);
}

// The download part, or the upload part when that one is tighter or the download part is none.
int tighter_limit(int download_part, int upload_part) {
  // Parts of 80 down and 40 up give 40, while 80 down and -1 up stay at 80, since an unlimited
  // part must not win as the smaller number.
  if (download_part <= 0 || (upload_part > 0 && upload_part < download_part)) return upload_part;
  return download_part;
}

bool is_audio(const PayloadType* pt) {
  return pt->type == PAYLOAD_AUDIO_CONTINUOUS || pt->type == PAYLOAD_AUDIO_PACKETIZED;
}

}  // namespace

double codec_bandwidth(const CallCore* core, const PayloadType* pt) {
  // A 64000 bit/s codec carries 160 bytes in each packet; with 40 bytes of headers that is 200
  // bytes, or 80000 bit/s.
  const double payload_bytes = effective_bitrate(core, pt) / static_cast<double>(PACKETS_PER_SECOND * 8);
  return (payload_bytes + UDP_HEADER + RTP_HEADER + IPV4_HEADER) * 8 * PACKETS_PER_SECOND;
}

void set_audio_bandwidth(CallCore* core, const PayloadType* pt) {
  core->audio_codec_bandwidth = static_cast<int>(codec_bandwidth(core, pt) / 1000);
  split_limits(core);
}

void update_audio_bandwidth(CallCore* core) {
  const PayloadType* fastest = nullptr;
  for (const bctbx_list_t* it = core->audio_codecs; it != nullptr; it = it->next) {
    const auto* pt = static_cast<const PayloadType*>(it->data);
    if (payload_type_enabled(pt) && (fastest == nullptr || pt->normal_bitrate > fastest->normal_bitrate)) fastest = pt;
  }
  // With no audio codec enabled, the earlier codec bandwidth and split stay as they are.
  if (fastest != nullptr) set_audio_bandwidth(core, fastest);
}

// A negative bandwidth has no meaning; it is taken as unlimited.
void core_set_download_bandwidth(CallCore* core, int kbits) {
  core->download_bandwidth = std::max(kbits, 0);
  split_limits(core);
}

void core_set_upload_bandwidth(CallCore* core, int kbits) {
  core->upload_bandwidth = std::max(kbits, 0);
  split_limits(core);
}

int core_get_download_bandwidth(const CallCore* core) { return core->download_bandwidth; }
int core_get_upload_bandwidth(const CallCore* core) { return core->upload_bandwidth; }

bool codec_usable_for_bandwidth(const CallCore* core, PayloadType* pt, int limit_kbits) {
  if (pt->type == PAYLOAD_VIDEO) {
    if (limit_kbits == 0) return false;
    // The limit is in kbit/s and the codec's rate in bit/s, so 300 becomes 300000. This writes to
    // the caller's payload type, not to a copy.
    pt->normal_bitrate = limit_kbits > 0 ? limit_kbits * 1000 : VIDEO_BITRATE_UNLIMITED;
    return true;
  }
  if (!is_audio(pt)) return false;
  // Applies even where the codec would fit: at a limit of 128 with video on, a 32 kHz codec is
  // refused.
  if (limit_kbits >= 0 && limit_kbits < NARROW_LIMIT && core->video_enabled && pt->clock_rate > 16000) return false;
  if (limit_kbits < 0) return true;
  const double needed = codec_bandwidth(core, pt);
  return needed >= 0 && needed <= limit_kbits * 1000.0;
}

bool codec_usable(CallCore* core, PayloadType* pt) {
  // During a call the split is left alone, so that checking a codec does not move the limits under
  // it.
  if (core->current_call == nullptr) update_audio_bandwidth(core);
  if (pt->type == PAYLOAD_OTHER) return true;
  if (pt->type == PAYLOAD_VIDEO)
    return codec_usable_for_bandwidth(core, pt, tighter_limit(core->video_download_limit, core->video_upload_limit));
  int limit = tighter_limit(core->audio_download_limit, core->audio_upload_limit);
  // The parts are 0 until the first split. Taken literally, 0 would refuse every audio codec, as
  // the headers alone cost 16 kbit/s.
  if (limit == 0) limit = UNLIMITED;
  return codec_usable_for_bandwidth(core, pt, limit);
}

bctbx_list_t* usable_codec_list(CallCore* core, const bctbx_list_t* list, int limit_kbits) {
  bctbx_list_t* usable = nullptr;
  for (; list != nullptr; list = list->next) {
    auto* pt = static_cast<PayloadType*>(list->data);
    if (!payload_type_enabled(pt) || !codec_usable(core, pt)) continue;
    if (limit_kbits > 0 && !codec_usable_for_bandwidth(core, pt, limit_kbits)) {
      engine_message("Codec %s/%i eliminated because of audio bandwidth constraint.", pt->mime_type, pt->clock_rate);
      continue;
    }
    // Cloned after the checks, so the copy of a video codec carries the bitrate they have just
    // set. The caller owns the clones.
    usable = bctbx_list_append(usable, payload_type_clone(pt));
  }
  return usable;
}
