#pragma once
// Publications (RFC 3903): one per target, with the SIP-ETag the server gave, refreshed before
// it expires and published afresh after a 412. Used under the stack lock.
#include "dialog.h"

namespace exosip {

// Answer of one of our PUBLISH (NULL: no answer at all).
void publication_on_answer(osip_transaction_t* tr, osip_message_t* answer);
int publication_default_action(eXosip_event_t* je);
void publications_run_due();
int64_t publications_next_due_ms();

}  // namespace exosip
