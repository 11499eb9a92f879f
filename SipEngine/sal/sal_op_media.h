#pragma once
// The op's media descriptions (used inside the signalling layer).
#include "SipEngine/sal/sal.h"

// Drops the op's references on its local, remote and result descriptions.
void sal_op_release_media(SalOp* op);
