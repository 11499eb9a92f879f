// Building events from transactions: type, identifiers and copies of the messages.
#include <cstdio>
#include <cstdlib>

#include "exosip_internal.h"

namespace exosip {
namespace {

// Turns a transaction into an event for the caller: a zeroed record gets its type, text and ids,
// then its messages. event_new copies the request and event_for_answer adds a copy of the answer,
// while event_taking_request moves the request itself into the event and leaves the transaction a
// substitute. The event owns the messages it holds, and eXosip_event_free releases them.
const char* describe(eXosip_event_type_t type) {
  switch (type) {
    case EXOSIP_REGISTRATION_SUCCESS: return "Registration accepted.";
    case EXOSIP_REGISTRATION_FAILURE: return "Registration failed.";
    case EXOSIP_MESSAGE_NEW: return "New request outside of dialog received.";
    case EXOSIP_MESSAGE_PROCEEDING: return "Request outside of dialog: provisional answer.";
    case EXOSIP_MESSAGE_ANSWERED: return "Request outside of dialog answered.";
    case EXOSIP_MESSAGE_REDIRECTED: return "Request outside of dialog redirected.";
    case EXOSIP_MESSAGE_REQUESTFAILURE: return "Request outside of dialog failed.";
    case EXOSIP_MESSAGE_SERVERFAILURE: return "Request outside of dialog: server failure.";
    case EXOSIP_MESSAGE_GLOBALFAILURE: return "Request outside of dialog: global failure.";
    default: return "";
  }
}

// The owner decides which id field is filled; an owner without a case here, such as
// Owner::message, leaves them all 0.
void set_owner_ids(eXosip_event_t* event, const osip_transaction_t* tr) {
  const int id = transaction_owner_id(tr);
  switch (transaction_owner(tr)) {
    case Owner::registration: event->rid = id; break;
    case Owner::call: event->cid = id; break;
    case Owner::subscription: event->sid = id; break;
    case Owner::insubscription:
    case Owner::notification: event->nid = id; break;
    default: break;
  }
}

eXosip_event_t* event_without_messages(eXosip_event_type_t type, const osip_transaction_t* tr) {
  // Zeroed memory matters: message pointers not filled later stay null, and eXosip_event_free
  // skips them.
  auto* event = static_cast<eXosip_event_t*>(calloc(1, sizeof(eXosip_event_t)));
  if (event == nullptr) return nullptr;
  event->type = type;
  snprintf(event->textinfo, sizeof event->textinfo, "%s", describe(type));
  if (tr != nullptr) {
    event->tid = tr->transactionid;
    set_owner_ids(event, tr);
  }
  return event;
}

}  // namespace

eXosip_event_t* event_new(eXosip_event_type_t type, osip_transaction_t* tr) {
  eXosip_event_t* event = event_without_messages(type, tr);
  // The request can be gone already: once event_taking_request has moved it out of a transaction
  // found by branch, later events of that transaction carry none.
  if (event != nullptr && tr != nullptr && tr->orig_request != nullptr) {
    osip_message_clone(tr->orig_request, &event->request);
  }
  return event;
}

eXosip_event_t* event_taking_request(eXosip_event_type_t type, osip_transaction_t* tr) {
  if (tr->orig_request == nullptr) return event_new(type, tr);
  // libosip2 matches the retransmissions of a request without RFC 3261 branch by its request.
  const bool by_branch = transaction_index_has_branch(tr);
  osip_message_t* kept = nullptr;
  // Built as a 100 because that status adds no To tag, so the kept answer does not fix one yet.
  const int err = by_branch ? answer_build(&kept, tr->orig_request, 100)
                            : request_copy_for_answers(tr->orig_request, &kept);
  // Nothing has been moved so far, so falling back to a full copy still finds the request in
  // place.
  if (err != OSIP_SUCCESS) return event_new(type, tr);
  eXosip_event_t* event = event_without_messages(type, tr);
  if (event == nullptr) {
    // No one else owns kept yet; the transaction still has its request.
    osip_message_free(kept);
    return nullptr;
  }
  event->request = tr->orig_request;
  // Overwriting the pointer completes the move; left as it was, event and transaction would both
  // own one message.
  tr->orig_request = by_branch ? nullptr : kept;
  if (by_branch) server_answer_keep(tr, kept);
  return event;
}

eXosip_event_t* event_for_answer(eXosip_event_type_t type, osip_transaction_t* tr,
                                 osip_message_t* answer) {
  eXosip_event_t* event = event_new(type, tr);
  if (event != nullptr && answer != nullptr) osip_message_clone(answer, &event->response);
  return event;
}

eXosip_event_type_t message_event_for_status(int status) {
  // The tests run upwards, so each needs only its upper bound: 180 is proceeding, 302 fails the
  // first two and is redirected, 603 falls through to global failure.
  if (status < 200) return EXOSIP_MESSAGE_PROCEEDING;
  if (status < 300) return EXOSIP_MESSAGE_ANSWERED;
  if (status < 400) return EXOSIP_MESSAGE_REDIRECTED;
  if (status < 500) return EXOSIP_MESSAGE_REQUESTFAILURE;
  if (status < 600) return EXOSIP_MESSAGE_SERVERFAILURE;
  return EXOSIP_MESSAGE_GLOBALFAILURE;
}

}  // namespace exosip
