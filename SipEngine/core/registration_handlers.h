#pragma once
// The core's handlers of the signalling layer's credential and registration entries.
#include "SipEngine/sal/sal.h"

void core_auth_requested(SalOp* op, const char* realm, const char* username);
void core_auth_works(SalOp* op, const char* realm, const char* username);
void core_registration_ok(SalOp* op, bool registered);
void core_registration_failed(SalOp* op, SalError error, SalReason reason, const char* details, int status);
