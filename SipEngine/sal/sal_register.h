#pragma once
// Registration operations beside those of sal.h.
#include "SipEngine/sal/sal.h"

// Forgets the op's registration in the SIP stack, sending nothing, so that a registration the
// core replaced is not refreshed any more. The op keeps its other fields.
void sal_register_release(SalOp* op);
