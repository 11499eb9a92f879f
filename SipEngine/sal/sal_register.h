#pragma once
// Registration operations beside those of sal.h.
#include "SipEngine/sal/sal.h"

// Forgets the op's registration in the SIP stack, sending nothing, so that a registration the
// core replaced is not refreshed any more. The op keeps its other fields.
void sal_register_release(SalOp* op);

// sal_register whose first REGISTER also removes old_contact's binding (a second Contact with
// expires=0): the binding the registrar still holds from before a change of network. None:
// sal_register.
int sal_register_replacing(SalOp* op, const char* proxy, const char* from, int expires, const char* old_contact);
