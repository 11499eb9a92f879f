#pragma once
// The RTP profile a negotiated stream's media starts with.
#include "SipEngine/sal/media_description.h"

#include <ortp/rtpprofile.h>

struct CallCore;

// A new profile "Call profile" holding clones of the stream's payloads, each one's bitrate set from
// the peer's and our bandwidth. *payload_number gets the first payload's number (the one used), or
// -1 when there is none. The caller frees the profile with rtp_profile_destroy.
RtpProfile* make_stream_profile(CallCore* core, const MediaDescription* md, const StreamDescription* stream,
                                int* payload_number);
