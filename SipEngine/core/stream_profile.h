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

// The stream's telephone-event numbers, -1 each when it has none. Events are sent under the
// peer's number, the first listed. When the peer's answer renumbered ours, our own number follows
// it: that is the number our offer asked the peer to send events under.
void stream_telephone_events(const StreamDescription* stream, int* send_number, int* receive_number);
