#pragma once
// Bodies and contacts of call messages (used inside the signalling layer).
#include <osipparser2/osip_message.h>
#include <osipparser2/osip_parser.h>
#include <osipparser2/sdp_message.h>

#include "SipEngine/sal/sal.h"

// Body, Content-Type and Content-Length in decimal.
void sal_set_body(osip_message_t* message, const char* type, const char* body);
// Every Contact of the message gives way to this one.
void sal_replace_contact(osip_message_t* message, const char* contact);
// Sets body, Content-Type "application/sdp" and Content-Length from the printed SDP.
void sal_attach_sdp(osip_message_t* message, sdp_message_t* sdp);
// The SDP message to send for a description, the op's encode hook applied; none on failure.
sdp_message_t* sal_sdp_for(SalOp* op, const MediaDescription* media);
// Attaches the SDP of the op's local description; false (and no body) when it cannot be built.
bool sal_attach_local_sdp(SalOp* op, osip_message_t* message);
// The parsed SDP body of a message, or none.
sdp_message_t* sal_sdp_of(osip_message_t* message);
// A new description read from sdp (one reference), or none.
MediaDescription* sal_media_from_sdp(sdp_message_t* sdp);
