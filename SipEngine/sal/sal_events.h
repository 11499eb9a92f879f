#pragma once
// Stack events that the pump hands to the domain files (calls, registration, text, presence).
// Each is called without the stack lock held; the event stays owned by the pump, which frees it
// afterwards unless it was parked as an op's pending authentication.
#include "SipEngine/sal/sal.h"

// Calls
void sal_call_process_new(SalContext* context, eXosip_event* event);        // EXOSIP_CALL_INVITE
void sal_call_process_reinvite(SalContext* context, eXosip_event* event);   // EXOSIP_CALL_REINVITE
void sal_call_process_failure(SalContext* context, eXosip_event* event);    // failures, no answer
void sal_call_process_proceeding(SalContext* context, eXosip_event* event); // EXOSIP_CALL_PROCEEDING
void sal_call_process_ringing(SalContext* context, eXosip_event* event);    // EXOSIP_CALL_RINGING
void sal_call_process_accepted(SalContext* context, eXosip_event* event);   // EXOSIP_CALL_ANSWERED
void sal_call_process_ack(SalContext* context, eXosip_event* event);        // EXOSIP_CALL_ACK
// The final answer or failure of an in-dialog request of ours (EXOSIP_CALL_MESSAGE_*).
void sal_call_process_request_answer(SalContext* context, eXosip_event* event);
// REFER in a dialog (op set) or from the local loopback (op none).
void sal_process_refer(SalContext* context, SalOp* op, eXosip_event* event);

// Registration and out-of-dialog answers
void sal_registration_process_failure(SalContext* context, eXosip_event* event);
// 1 when it re-sent the REGISTER with a corrected contact, else 0.
int fix_message_contact(SalOp* op, osip_message_t* request, osip_message_t* answer);
void other_request_reply(SalContext* context, eXosip_event* event);

// Text: a MESSAGE in or out of a dialog (the pump answers it 200 afterwards).
void sal_process_text(SalContext* context, eXosip_event* event);

// Presence
void sal_subscription_process_answered(SalContext* context, eXosip_event* event);
void sal_subscription_process_closed(SalContext* context, eXosip_event* event);
void sal_subscription_process_notify(SalContext* context, eXosip_event* event);
void sal_in_subscription_process_new(SalContext* context, eXosip_event* event);
void sal_in_subscription_process_released(SalContext* context, eXosip_event* event);

// The authentication processing of a challenged event (401/407); the domain handlers call it too.
void sal_process_authentication(SalContext* context, eXosip_event* event);
