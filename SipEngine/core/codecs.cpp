/*
 * Sorts the payload table's records into lists by kind, following a fixed preference of codec
 * names, and tells whether a codec is enabled. make_codec_list walks the table by payload number,
 * filters with is_of_kind and passes each match to insert_by_preference, which finds its place
 * through codec_preference_compare. The lists point at the table's own records, so the enabled
 * flag set here shows wherever the same record is used.
 */
#include "SipEngine/core/codecs.h"

#include "SipEngine/core/call_core.h"
#include "SipEngine/sal/engine_log.h"

#include <cstring>
#include <strings.h>

namespace {

const char* const PREFERENCE_ORDER[] = {"ISAC", "ILBC", "GSM", "G722", "PCMU",
                                        "PCMA", "G729", "L16", "cn",   "telephone-event"};
// Must equal the length of PREFERENCE_ORDER: it bounds the search and is also the place of
// unlisted or unnamed codecs, after "telephone-event" at 9.
constexpr int OTHER_POSITION = 10;

int preference_position(const PayloadType* pt) {
  if (pt->mime_type == nullptr) return OTHER_POSITION;
  for (int i = 0; i < OTHER_POSITION; i++) {
    if (strcasecmp(pt->mime_type, PREFERENCE_ORDER[i]) == 0) return i;
  }
  return OTHER_POSITION;
}

bool is_of_kind(const PayloadType* pt, int kind) {
  switch (kind) {
    case CODEC_KIND_AUDIO: return pt->type == PAYLOAD_AUDIO_CONTINUOUS || pt->type == PAYLOAD_AUDIO_PACKETIZED;
    case CODEC_KIND_VIDEO: return pt->type == PAYLOAD_VIDEO;
    case CODEC_KIND_DATA: return pt->type == PAYLOAD_OTHER;
    default: return false;
  }
}

// Before the first record of the same or a later place, so equal places keep the newest first.
bctbx_list_t* insert_by_preference(bctbx_list_t* list, PayloadType* pt) {
  for (bctbx_list_t* it = list; it != nullptr; it = it->next) {
    // Two unlisted codecs at numbers 100 and 101 both have place 10, so 101 ends up ahead of 100.
    if (codec_preference_compare(static_cast<PayloadType*>(it->data), pt) >= 0) return bctbx_list_insert(list, it, pt);
  }
  return bctbx_list_append(list, pt);
}

}  // namespace

int codec_preference_compare(const PayloadType* a, const PayloadType* b) {
  const int pa = preference_position(a);
  const int pb = preference_position(b);
  return pa < pb ? -1 : (pa > pb ? 1 : 0);
}

bctbx_list_t* make_codec_list(const RtpProfile* table, int kind) {
  bctbx_list_t* list = nullptr;
  for (int number = 0; table != nullptr && number < RTP_PROFILE_MAX_PAYLOADS; number++) {
    PayloadType* pt = rtp_profile_get_payload(table, number);
    // The find keeps a record that sits under two numbers from being listed twice.
    if (pt == nullptr || !is_of_kind(pt, kind) || bctbx_list_find(list, pt) != nullptr) continue;
    payload_type_set_flag(pt, PAYLOAD_TYPE_ENABLED);
    engine_message("Adding new codec %s/%i with fmtp %s", pt->mime_type, pt->clock_rate,
                   pt->recv_fmtp != nullptr ? pt->recv_fmtp : "");
    list = insert_by_preference(list, pt);
  }
  return list;
}

bool core_codec_enabled(const CallCore* core, const PayloadType* pt) {
  if (bctbx_list_find(core->audio_codecs, pt) == nullptr && bctbx_list_find(core->video_codecs, pt) == nullptr) {
    engine_error("Getting enablement status of codec not in audio or video list of PayloadType !");
    return false;
  }
  return payload_type_enabled(pt);
}
