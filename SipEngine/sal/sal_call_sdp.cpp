// SDP bodies of INVITEs, re-INVITEs, 18x, 200 and ACK, and the SDP they carry in.
#include "SipEngine/sal/sal_call_sdp.h"

#include <cstdio>
#include <cstring>

#include "SipEngine/sal/engine_log.h"
#include "SipEngine/sal/media_description.h"
#include "SipEngine/sal/sdp_media.h"

// Turns media descriptions into SDP bodies of SIP messages and back, and swaps a message's Contact
// headers. For sending, a description becomes an SDP message, passes through the op's encode hook,
// and is printed and copied into the body; for receiving, the body is parsed and read into a new
// description. The printed text is a temporary freed here, while sal_sdp_for and the two reading
// functions leave their result to the caller.
void sal_set_body(osip_message_t* message, const char* type, const char* body) {
  const size_t length = std::strlen(body);
  osip_message_set_body(message, body, length);
  osip_message_set_content_type(message, type);
  // The old length is dropped and its pointer cleared first, so the setter starts from an empty
  // field.
  if (message->content_length) osip_content_length_free(message->content_length);
  message->content_length = nullptr;
  char digits[24];
  std::snprintf(digits, sizeof digits, "%zu", length);
  osip_message_set_content_length(message, digits);
}

void sal_replace_contact(osip_message_t* message, const char* contact) {
  osip_contact_t* old = nullptr;
  // Position 0 is read again after each removal because the rest of the list moves up.
  while (osip_message_get_contact(message, 0, &old) >= 0 && old) {
    osip_list_remove(&message->contacts, 0);
    osip_contact_free(old);
    old = nullptr;
  }
  osip_message_set_contact(message, contact);
}

void sal_attach_sdp(osip_message_t* message, sdp_message_t* sdp) {
  char* text = nullptr;
  if (!sdp || sdp_message_to_str(sdp, &text) != 0 || !text) {
    engine_error("Fail to print sdp message !");
    osip_free(text);
    return;
  }
  sal_set_body(message, "application/sdp", text);
  osip_free(text);
}

sdp_message_t* sal_sdp_for(SalOp* op, const MediaDescription* media) {
  sdp_message_t* sdp = media ? sdp_from_media_description(media) : nullptr;
  if (!sdp) {
    engine_error("Fail to print sdp message !");
    return nullptr;
  }
  if (op->sdp_hooks.encode) op->sdp_hooks.encode(op, sdp);
  return sdp;
}

bool sal_attach_local_sdp(SalOp* op, osip_message_t* message) {
  sdp_message_t* sdp = sal_sdp_for(op, op->local_media);
  if (!sdp) return false;
  sal_attach_sdp(message, sdp);
  sdp_message_free(sdp);
  return true;
}

sdp_message_t* sal_sdp_of(osip_message_t* message) {
  osip_body_t* body = nullptr;
  if (!message || osip_message_get_body(message, 0, &body) != 0 || !body || !body->body) return nullptr;
  osip_content_type_t* type = osip_message_get_content_type(message);
  // A body without a Content-Type is still parsed as SDP; a stated subtype has to be sdp, in any
  // letter case.
  if (type && type->subtype && strcasecmp(type->subtype, "sdp") != 0) return nullptr;
  return sdp_parse_text(body->body, body->length);
}

MediaDescription* sal_media_from_sdp(sdp_message_t* sdp) {
  if (!sdp) return nullptr;
  MediaDescription* media = media_description_new();
  if (media) sdp_to_media_description(sdp, media);
  return media;
}
