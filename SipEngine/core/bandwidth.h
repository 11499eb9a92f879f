#pragma once
// Bandwidth limits: the download and upload bandwidths split into audio and video parts, and the
// codecs they allow. Limits are kbit/s; 0 as a setting and -1 as a part mean unlimited.
#include <bctoolbox/list.h>
#include <ortp/payloadtype.h>

struct CallCore;

// Bits per second of an audio codec in 20 ms packets with their IPv4, UDP and RTP headers.
double codec_bandwidth(const CallCore* core, const PayloadType* pt);

// The audio codec bandwidth from pt, then both limits split again.
void set_audio_bandwidth(CallCore* core, const PayloadType* pt);
// set_audio_bandwidth with the first enabled audio codec of the highest bitrate.
void update_audio_bandwidth(CallCore* core);

// May set a video codec's normal bitrate from the limit, as the stream will use it.
bool codec_usable_for_bandwidth(const CallCore* core, PayloadType* pt, int limit_kbits);
bool codec_usable(CallCore* core, PayloadType* pt);
// Clones of the enabled, usable codecs of list; a positive limit must also allow them.
bctbx_list_t* usable_codec_list(CallCore* core, const bctbx_list_t* list, int limit_kbits);
