// Conversion between a MediaDescription and libosip2's SDP model.
#pragma once

#include "SipEngine/sal/media_description.h"

#include <osipparser2/sdp_message.h>

#include <cstddef>

// A new SDP message for md (the caller frees it with sdp_message_free), or null when libosip2
// cannot allocate one. The o= numbers are always "829" and "928".
sdp_message_t* sdp_from_media_description(const MediaDescription* md);

// Parses a peer's SDP text of length bytes with libosip2; null when it does not parse. Use this
// instead of sdp_message_parse on received bodies: libosip2 5.3 reads past the end of a text whose
// last m= line has no formats, so the text is copied with spare NULs behind it.
sdp_message_t* sdp_parse_text(const char* text, size_t length);

// Fills md from msg: the session address and bandwidth and up to MEDIA_MAX_STREAMS m= lines.
// Streams already in md are cleared first. Always 0.
int sdp_to_media_description(sdp_message_t* msg, MediaDescription* md);
