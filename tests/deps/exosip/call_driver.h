#pragma once
// What the call tests do with the stack: place a call with an SDP offer, answer one, ACK, and
// read the events of a call in the order the stack gives them.
#include <string>
#include <vector>

#include "stack_fixture.h"

namespace exosip_test {

void attach_sdp(osip_message_t* message);
// INVITE from sip:caller@127.0.0.1 to sip:callee@127.0.0.1:port with an offer, asking for a
// session timer of 200 s; the call id, or a negative error.
int place_call(int port);
int place_call_to(const std::string& to, const std::string& from);
// Registers sip:user@127.0.0.1 at registrar ("127.0.0.1:port"), answering its digest
// challenge; true once registered.
bool register_account(const std::string& registrar, const std::string& user, const std::string& password);
// Answers transaction tid (with an SDP answer when asked); 0 or a negative error.
int answer(int tid, int status, bool sdp = false);
// ACK of the 2xx that answered our INVITE in dialog did.
int send_ack(int did);
// Sends a request built for dialog did (INFO, REFER, re-INVITE with SDP); its tid.
int send_in_dialog(int did, const char* method);

// Events until one of type last (kept in *found) or until timeout_ms; their types in order.
std::vector<eXosip_event_type_t> events_until(eXosip_event_type_t last, int timeout_ms, Event* found);

}  // namespace exosip_test
