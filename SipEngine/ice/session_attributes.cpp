/*
 * Writes and reads the private attributes of an SDP on top of two general helpers, one that
 * searches a level and one that adds to it. The FEC flag is judged by presence alone, while the
 * credentials travel as two words in one value and are checked strictly when read. The functions
 * keep no state; whatever they add belongs to the message.
 */
#include "SipEngine/ice/session_attributes.h"

#include <cstdlib>

#include <osipparser2/osip_port.h>

#include <cstdio>
#include <cstring>

// The found flag separates an attribute without a value (null, true) from a missing one (null,
// false). The returned text still belongs to the message.
const char* sdp_find_attribute(sdp_message_t* sdp, int level, const char* name, bool* found) {
  *found = false;
  if (!sdp) return nullptr;
  for (int i = 0;; ++i) {
    sdp_attribute_t* attribute = sdp_message_attribute_get(sdp, level, i);
    if (!attribute) return nullptr;
    if (attribute->a_att_field && std::strcmp(attribute->a_att_field, name) == 0) {
      *found = true;
      return attribute->a_att_value;
    }
  }
}

void sdp_add_attribute(sdp_message_t* sdp, int level, const char* name, const char* value) {
  char* field = osip_strdup(name);
  char* text = value ? osip_strdup(value) : nullptr;
  // On success the message owns both texts and frees them with itself, so freeing them here as
  // well would be a double free.
  if (!sdp || sdp_message_a_attribute_add(sdp, level, field, text) != 0) {
    osip_free(field);
    osip_free(text);
  }
}

int sdp_add_fec(sdp_message_t* sdp, int level) {
  sdp_add_attribute(sdp, level, "fec", "1");
  return 0;
}

int sdp_get_fec(sdp_message_t* sdp, int level) {
  bool found = false;
  sdp_find_attribute(sdp, level, "fec", &found);
  return found ? 1 : 0;
}

int sdp_add_ice_credentials(sdp_message_t* sdp, const char* ufrag, const char* pwd, int level) {
  char value[128];
  // A missing text becomes empty, which leaves fewer than two words, and sdp_get_ice_credentials
  // then reports no credentials.
  std::snprintf(value, sizeof(value), "%s %s", ufrag ? ufrag : "", pwd ? pwd : "");
  sdp_add_attribute(sdp, level, "u", value);
  return 0;
}

int sdp_get_ice_credentials(sdp_message_t* sdp, char* ufrag, char* pwd, int level) {
  bool found = false;
  const char* value = sdp_find_attribute(sdp, level, "u", &found);
  if (!found || !value) return 0;
  // Longer tokens than the fields hold make the credentials unreadable rather than cut.
  char first[kIceCredentialSize + 1] = "", second[kIceCredentialSize + 1] = "";
  char rest[2] = "";
  // Exactly two words must match; a third, as in "abc def x", makes the count 3. The width of 80
  // is one more than allowed, so an overlong word shows up in the length check below instead of
  // being silently cut to 79. Both outputs stay untouched on refusal.
  if (std::sscanf(value, "%80s %80s %1s", first, second, rest) != 2) return 0;
  if (std::strlen(first) >= kIceCredentialSize || std::strlen(second) >= kIceCredentialSize) return 0;
  std::memcpy(ufrag, first, std::strlen(first) + 1);
  std::memcpy(pwd, second, std::strlen(second) + 1);
  return 1;
}

int sdp_is_ice_offer(sdp_message_t* sdp) {
  bool found = false;
  sdp_find_attribute(sdp, -1, "u", &found);
  return found ? 1 : 0;
}
