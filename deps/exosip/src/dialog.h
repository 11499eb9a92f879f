#pragma once
// Dialogs (RFC 3261 section 12) shared by calls and subscriptions: identifiers, requests built
// within a dialog, answers that create one, and the header helpers both need. Used by the
// worker thread and by callers holding the stack lock.
#include <cstdint>
#include <string>

#include <osip2/osip_dialog.h>

#include "exosip_internal.h"

namespace exosip {

// One dialog; owns its libosip2 record (Call-ID, tags, route set, CSeqs, remote target).
struct Dialog {
  Dialog() = default;
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;
  ~Dialog();

  int did = 0;
  osip_dialog_t* od = nullptr;
  bool closing = false;  // our BYE (or final NOTIFY) is out; the dialog ends with its answer

  bool confirmed() const { return od != nullptr && od->state == DIALOG_CONFIRMED; }
  // An incoming request of this dialog (Call-ID and both tags).
  bool matches_request(osip_message_t* request) const;
  // An answer to a request of ours in this dialog.
  bool matches_answer(osip_message_t* answer) const;
};

int dialog_next_id();

// A request within d (RFC 3261 12.2.1.1); an ACK takes cseq, the number of its INVITE.
int dialog_build_request(Dialog& d, const char* method, osip_message_t** out, int cseq = 0);

// Dialog of an answer we give to request (INVITE or SUBSCRIBE), before any answer is sent:
// the To tag comes from a template answer, so every later answer carries the same one.
int dialog_create_as_uas(Dialog& d, osip_message_t* request);
// Dialog from an answer (2xx, or 1xx with a tag) to our request.
int dialog_create_as_uac(Dialog& d, osip_message_t* answer);

// An answer of ours on server transaction tid, carrying the dialog's To tag, the request's
// Record-Route (dialog-creating answers) and our Contact when it creates or confirms d.
int dialog_build_answer(Dialog* d, int tid, int status, osip_message_t** out);

// Sends a message that belongs to no transaction (ACK for a 2xx, 2xx retransmissions).
int message_send_without_transaction(osip_message_t* message);

// Incoming request: rejects an out-of-order CSeq (RFC 3261 12.2.2) and refreshes the target.
bool dialog_accept_remote_request(Dialog& d, osip_message_t* request);

// Header helpers.
std::string header_value(const osip_message_t* message, const char* name);
void header_replace(osip_message_t* message, const char* name, const char* value);
void header_remove(osip_message_t* message, const char* name);
int expires_of(const osip_message_t* message, int fallback);
int cseq_number(const osip_message_t* message);
void cseq_set_number(osip_message_t* message, int number);
bool same_call_id(const osip_message_t* a, const osip_message_t* b);
std::string tag_of(const osip_from_t* from_or_to);
void body_remove(osip_message_t* message);
// Starts a client transaction for request (taken over); on success *kept becomes a copy of it
// (the old one freed). The transaction id or a negative error.
int transaction_start_keeping_copy(osip_message_t* request, Owner owner, int id, osip_message_t** kept);
// Makes retry answer what answer asks: credentials (401, 407), the registrar's or server's
// minimum interval (423 Min-Expires, 422 Min-SE). 0, or an error when it cannot.
int request_adjust_to_answer(osip_message_t* retry, const osip_message_t* answer);
// A copy of request for a retry within dialog d: fresh branch, next CSeq, no credentials.
int request_copy_in_dialog(Dialog* d, const osip_message_t* request, osip_message_t** out);
// Such a copy answering the challenge of answer with the credentials the stack holds (or, when
// those do not fit, with saved), for the requests the stack sends by itself (BYE, refreshes,
// NOTIFY); NULL when none fit.
osip_message_t* request_with_credentials(Dialog* d, const osip_message_t* request, const osip_message_t* answer,
                                         const SavedCredentials* saved = nullptr);

// When a refresh of something granted for expires seconds goes out.
int64_t refresh_delay_ms(int expires);

// Event of the answer of a request, by status class (1xx, 2xx ... 6xx), from a table of six.
eXosip_event_type_t event_for_status(const eXosip_event_type_t (&by_class)[6], int status);

bool transaction_alive(int tid);
// A request of ours still waiting for its final answer.
bool client_transaction_pending(int tid);
// A server transaction still waiting for its final answer (also within the callback that
// reports its request).
bool server_transaction_open(const osip_transaction_t* tr);

}  // namespace exosip
