#pragma once
// The core's handlers of the signalling layer's call entries.
#include "SipEngine/sal/sal.h"

struct CallCore;
struct SipCall;

void core_call_received(SalOp* op, sdp_message_t* sdp);
// An incoming ICE call that waited for its candidates rings now (core_iterate).
void core_ring_call(CallCore* core, SipCall* call);
void core_call_ringing(SalOp* op);
void core_call_accepted(SalOp* op);
void core_ack_received(SalOp* op);
void core_reinvite_received(SalOp* op, sdp_message_t* sdp);
void core_call_terminated(SalOp* op, const char* from);
void core_call_failed(SalOp* op, SalError error, SalReason reason, const char* details, int status);
void core_picture_update_requested(SalOp* op);
void core_info_dtmf_received(SalOp* op, char dtmf);
void core_transfer_requested(SalContext* context, SalOp* op, const char* refer_to);
void core_notify_received(SalOp* op, const char* from, const char* event);
void core_wakeup_received(SalContext* context, const char* text);
void core_ping_answered(SalOp* op);
