#pragma once
// Pieces of the event pump shared by its files (used inside the signalling layer).
#include "SipEngine/sal/sal.h"

// The event is some op's parked challenge, so the pump must not free it.
bool sal_event_is_parked(const SalContext* context, const eXosip_event* event);
// Frees the op's parked challenge (unless the pump is still handling it) and forgets it.
void sal_op_release_parked_event(SalOp* op);
// After a success answer: auth_works when the request carried credentials.
void sal_check_auth_works(SalContext* context, eXosip_event* event);
// Requests the pump answers itself: in a dialog, and outside any.
void sal_process_in_dialog_request(SalContext* context, eXosip_event* event);
void sal_process_out_of_dialog_request(SalContext* context, eXosip_event* event);
