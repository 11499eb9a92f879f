/*
 * Turns the payload list of a negotiated stream into an RTP profile and picks out its
 * telephone-event numbers. Each payload is cloned, given a bitrate from the peer's bandwidth and
 * our upload limit, and then handed to the profile, which keeps the first clone of a number.
 * Bandwidths are in kbit/s and bitrates in bit/s, and a bandwidth of zero or less means no limit.
 * The stream's own payloads are left unchanged.
 */
#include "SipEngine/core/stream_profile.h"

#include "SipEngine/core/bandwidth.h"
#include "SipEngine/core/call_core.h"
#include "SipEngine/sal/engine_log.h"

#include <algorithm>
#include <cstdio>

namespace {

// The smaller of the positive ones, or 0 when neither is.
int smaller_positive(int a, int b) {
  // A value of zero or less sets no limit: 0 and 64 give 64, 100 and 0 give 100, 512 and 384 give
  // 384, and -1 with 0 gives 0.
  if (a <= 0) return std::max(b, 0);
  if (b <= 0) return a;
  return std::min(a, b);
}

// The peer's bandwidth for a payload: the stream's, else the session's (less the audio share for
// video), else what the previous payload had.
int peer_bandwidth(const CallCore* core, const MediaDescription* md, const StreamDescription* stream, int previous) {
  // A video stream with no value of its own, in a session of 512 with 80 for audio, gets 432. If
  // audio takes more than the session has, the negative result counts as no limit in
  // smaller_positive.
  if (stream->bandwidth > 0) return stream->bandwidth;
  if (md->bandwidth > 0)
    return stream->type == STREAM_VIDEO ? md->bandwidth - core->audio_codec_bandwidth : md->bandwidth;
  return previous;
}

// Takes over the clone: it ends up in the profile or is destroyed, so the caller must not use it
// afterwards.
void place(RtpProfile* profile, PayloadType* pt) {
  const int number = payload_type_get_number(pt);
  // The number is the index into the profile, so it is checked before the profile is read.
  if (number < 0 || number >= RTP_PROFILE_MAX_PAYLOADS) {
    payload_type_destroy(pt);
    return;
  }
  // The first payload of a number stays; a second would leak the first.
  if (rtp_profile_get_payload(profile, number) != nullptr) {
    engine_warning("A payload type with number %i already exists in profile !", number);
    payload_type_destroy(pt);
    return;
  }
  rtp_profile_set_payload(profile, number, pt);
}

}  // namespace

RtpProfile* make_stream_profile(CallCore* core, const MediaDescription* md, const StreamDescription* stream,
                                int* payload_number) {
  RtpProfile* profile = rtp_profile_new("Call profile");
  *payload_number = -1;
  const bool video = stream->type == STREAM_VIDEO;
  int remote_bandwidth = 0;
  for (const bctbx_list_t* it = stream->payloads; it != nullptr; it = it->next) {
    // A clone is needed because the bitrate and the format parameters are changed below.
    PayloadType* pt = payload_type_clone(static_cast<const PayloadType*>(it->data));
    if (it == stream->payloads) {
      *payload_number = payload_type_get_number(pt);
      if (stream->type == STREAM_AUDIO) set_audio_bandwidth(core, pt);
    }
    remote_bandwidth = peer_bandwidth(core, md, stream, remote_bandwidth);
    const int our_limit = video ? core->video_upload_limit : core->audio_upload_limit;
    const int bandwidth = smaller_positive(remote_bandwidth, our_limit);
    // A limit of 64 becomes 64000. With no limit on either side, audio and other non-video streams
    // get -1, while video keeps the bitrate of its clone.
    if (bandwidth > 0)
      pt->normal_bitrate = bandwidth * 1000;
    else if (!video)
      pt->normal_bitrate = -1;
    if (stream->ptime > 0) {
      char ptime[32];
      std::snprintf(ptime, sizeof ptime, "ptime=%i", stream->ptime);
      payload_type_append_send_fmtp(pt, ptime);
    }
    place(profile, pt);
  }
  return profile;
}

void stream_telephone_events(const StreamDescription* stream, int* send_number, int* receive_number) {
  *send_number = *receive_number = -1;
  // The send number is fixed by the first event payload and the receive number moves on to the
  // last. Events listed as 101 and then 97 give send 101 and receive 97; a single 101 gives 101
  // for both.
  for (const bctbx_list_t* item = stream->payloads; item != nullptr; item = item->next) {
    const auto* pt = static_cast<const PayloadType*>(item->data);
    if (!payload_type_is_telephone_event(pt)) continue;
    if (*send_number < 0) *send_number = payload_type_get_number(pt);
    *receive_number = payload_type_get_number(pt);
  }
}
