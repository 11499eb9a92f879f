#pragma once
// The system's own session attributes of an SDP: "fec" (audio FEC announced), "u" (ICE user
// fragment and password). The level is -1 for the session, else the media description's index;
// the first attribute of a name counts.
#include <osipparser2/sdp_message.h>

constexpr int kIceCredentialSize = 80;  // 79 characters and the NUL

int sdp_add_fec(sdp_message_t* sdp, int level);
// 1 when the level has "fec", whatever its value.
int sdp_get_fec(sdp_message_t* sdp, int level);
int sdp_add_ice_credentials(sdp_message_t* sdp, const char* ufrag, const char* pwd, int level);
// 1 with both texts (each kIceCredentialSize bytes) when the level has a well-formed "u", else 0.
int sdp_get_ice_credentials(sdp_message_t* sdp, char* ufrag, char* pwd, int level);
// 1 when the session level has "u".
int sdp_is_ice_offer(sdp_message_t* sdp);

// The value of the level's first attribute of that name; none when it has none.
const char* sdp_find_attribute(sdp_message_t* sdp, int level, const char* name, bool* found);
// Adds an attribute with copies of both texts; they are freed again when the adding fails.
void sdp_add_attribute(sdp_message_t* sdp, int level, const char* name, const char* value);
