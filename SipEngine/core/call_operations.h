#pragma once
// What the facade and the signalling handlers do to calls: place (one at a time), answer,
// update, hold, resume, end, transfer, DTMF by INFO.
#include "SipEngine/core/sip_call.h"

struct CallCore;
struct ProxyConfig;

// The user-visible texts of the core; each callback only when set.
void core_display_status(CallCore* core, const char* text);
void core_display_warning(CallCore* core, const char* text);
void core_show(CallCore* core);

SIPAddress* resolve_destination(CallCore* core, const char* text);  // new address, or none
SipCall* core_invite(CallCore* core, const char* destination);
SipCall* core_invite_auto_answer(CallCore* core, const char* destination);
SipCall* invite_address_with_params(CallCore* core, const SIPAddress* destination, const CallParams* params);
// An outgoing call's steps once its ICE candidates are in: the ICE session, then the OPTIONS
// ping or the INVITE. False when the INVITE could not leave: the call is gone.
bool continue_outgoing_call(CallCore* core, SipCall* call);
int start_invite(CallCore* core, SipCall* call, ProxyConfig* account);
// The contact for INVITEs and 200 answers (osip_free), or none to keep the op's own.
char* call_contact_for(CallCore* core, SipCall* call, ProxyConfig* account);
// The core's contact with the call's local address and the SIP port (osip_free), or none.
char* call_contact_on_local_address(CallCore* core, SipCall* call);

int accept_call(CallCore* core, SipCall* call, const CallParams* params);
int update_call(CallCore* core, SipCall* call, const CallParams* params);
int accept_call_update(CallCore* core, SipCall* call, const CallParams* params);
int pause_call(CallCore* core, SipCall* call);
int pause_all_calls(CallCore* core);
int resume_call(CallCore* core, SipCall* call);
int terminate_call(CallCore* core, SipCall* call);
int terminate_all_calls(CallCore* core);  // -1, always
int abort_call(CallCore* core, SipCall* call, const char* message);
int transfer_call(CallCore* core, SipCall* call, const char* destination);
SipCall* start_referred_call(CallCore* core, SipCall* call);
void send_dtmf(CallCore* core, char digit);

// Whether a request of a call (its BYE) still waits for its final answer: a host ending the
// engine right after a hang-up waits for it, or the peer may stay in the call.
bool core_calls_closing(CallCore* core);

bool core_can_add_call(CallCore* core);
int core_add_call(CallCore* core, SipCall* call);

// The op's offer/answer result is stale: the next sal_op_get_final_media computes it anew.
void call_drop_final_media(SipCall* call);
// The call's new local description goes to its op.
void call_refresh_local_media(SipCall* call);
