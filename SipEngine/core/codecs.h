#pragma once
// The core's codec lists: built once from the payload table in preference order, then enabled
// and reordered by name from the facade.
#include <bctoolbox/list.h>
#include <ortp/payloadtype.h>
#include <ortp/rtpprofile.h>

struct CallCore;

// The core's own flag bit on a PayloadType.
constexpr int PAYLOAD_TYPE_ENABLED = PAYLOAD_TYPE_USER_FLAG_0;

enum CodecKind { CODEC_KIND_AUDIO = 0, CODEC_KIND_VIDEO = 1, CODEC_KIND_DATA = 2 };

inline bool payload_type_enabled(const PayloadType* pt) { return (pt->flags & PAYLOAD_TYPE_ENABLED) != 0; }

// -1, 0 or 1 by the names' places in the preference order.
int codec_preference_compare(const PayloadType* a, const PayloadType* b);

// The table's records of one kind, each enabled, in preference order (the list owns no record);
// empty without a table.
bctbx_list_t* make_codec_list(const RtpProfile* table, int kind);

// Enables the named codecs in the given order ("G729,PCMU,..."), the rest follow disabled.
// 0; -1 for no text.
int core_set_audio_codecs(CallCore* core, const char* names);
int core_set_video_codecs(CallCore* core, const char* names);

// The enabled flag; 0 with an error for a codec in neither the audio nor the video list.
bool core_codec_enabled(const CallCore* core, const PayloadType* pt);
