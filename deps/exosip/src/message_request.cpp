// Requests outside any dialog (MESSAGE, OPTIONS, any method) and the answers to incoming ones.
#include "exosip_internal.h"

namespace exosip {
namespace {

// Shared by the eXosip_message_* and eXosip_options_* builders. It needs an initialised stack, and
// the method decides whether a Contact is added.
int build_out_of_dialog(osip_message_t** out, const char* method, const char* to, const char* from,
                        const char* route) {
  if (out == nullptr) return OSIP_BADPARAMETER;
  *out = nullptr;
  if (!stack().initialised) return OSIP_WRONG_STATE;
  int err = request_build(out, method, nullptr, to, from, route);
  // RFC 3428: a MESSAGE carries no Contact; other requests say where answers may reach us.
  if (err == OSIP_SUCCESS && osip_strcasecmp(method, "MESSAGE") != 0) request_add_local_contact(*out);
  return err;
}

// The To tag of an earlier answer on the same transaction, so all answers share it.
void keep_earlier_tag(osip_transaction_t* tr, osip_message_t* answer) {
  if (tr->last_response == nullptr || tr->last_response->to == nullptr) return;
  osip_generic_param_t* earlier = header_tag(tr->last_response->to);
  osip_generic_param_t* tag = header_tag(answer->to);
  if (earlier == nullptr || earlier->gvalue == nullptr || tag == nullptr) return;
  // Replaced only when both answers carry a tag; otherwise the new answer keeps what it was built
  // with.
  osip_free(tag->gvalue);
  tag->gvalue = osip_strdup(earlier->gvalue);
}

// reserved3 holds an answer prepared ahead for this transaction, or null. server_answer_keep fills
// the slot, server_answer_build hands the answer out and server_answer_free empties it.
osip_message_t* kept_answer(const osip_transaction_t* tr) { return static_cast<osip_message_t*>(tr->reserved3); }

// Serves only non-INVITE server transactions, and only before a final answer: after that the state
// is neither trying nor proceeding and the result is OSIP_WRONG_STATE.
int build_answer(int tid, int status, osip_message_t** answer) {
  if (answer == nullptr) return OSIP_BADPARAMETER;
  *answer = nullptr;
  osip_transaction_t* tr = transaction_find(tid);
  if (tr == nullptr || tr->ctx_type != NIST) return OSIP_NOTFOUND;
  if (tr->state != NIST_TRYING && tr->state != NIST_PROCEEDING) return OSIP_WRONG_STATE;
  return server_answer_build(tr, status, answer);
}

// status counts only when answer is null; a prepared answer goes out with its own code.
int send_answer(int tid, int status, osip_message_t* answer) {
  if (answer == nullptr) {
    int err = build_answer(tid, status, &answer);
    if (err != OSIP_SUCCESS) return err;
  }
  return transaction_send_answer(tid, answer);
}

}  // namespace

// The transaction takes the answer over, and one kept earlier is freed first.
void server_answer_keep(osip_transaction_t* tr, osip_message_t* answer) {
  server_answer_free(tr);
  osip_transaction_set_reserved3(tr, answer);
}

// The first call uses up the kept answer if there is one; later calls build from the request or,
// failing that, from the last answer. The caller owns the result.
int server_answer_build(osip_transaction_t* tr, int status, osip_message_t** answer) {
  if (status < 100 || status > 699) return OSIP_BADPARAMETER;
  if (osip_message_t* kept = kept_answer(tr)) {
    // The slot is emptied as the answer is handed over; otherwise server_answer_free would free
    // the caller's message a second time.
    osip_transaction_set_reserved3(tr, nullptr);
    answer_set_status(kept, status);
    *answer = kept;
    return OSIP_SUCCESS;
  }
  // Once the kept answer went out, the last answer sent holds the same headers.
  const osip_message_t* source = tr->orig_request != nullptr ? tr->orig_request : tr->last_response;
  // With neither message left, there are no headers to build an answer from.
  if (source == nullptr) return OSIP_WRONG_STATE;
  int err = answer_build(answer, source, status);
  // If a provisional answer went out with To tag "abc", the final one built here carries "abc"
  // too, so the peer sees one and the same responder.
  if (err == OSIP_SUCCESS) keep_earlier_tag(tr, *answer);
  return err;
}

// Clearing the slot makes a repeated call harmless: the second finds null.
void server_answer_free(osip_transaction_t* tr) {
  osip_message_free(kept_answer(tr));
  osip_transaction_set_reserved3(tr, nullptr);
}

}  // namespace exosip

using namespace exosip;

extern "C" {

int eXosip_message_build_request(osip_message_t** message, const char* method, const char* to,
                                 const char* from, const char* route) {
  return build_out_of_dialog(message, method, to, from, route);
}

// A response or null is refused, and the message is freed then, so the caller must not use it
// again. Owner id 0 means that no call, subscription or publication stands behind the transaction.
int eXosip_message_send_request(osip_message_t* message) {
  if (message == nullptr || !MSG_IS_REQUEST(message)) {
    osip_message_free(message);
    return OSIP_BADPARAMETER;
  }
  return transaction_start_client(message, Owner::message, 0);
}

int eXosip_message_build_answer(int tid, int status, osip_message_t** answer) {
  return build_answer(tid, status, answer);
}

// Follows the same path as eXosip_options_send_answer; the method of the request is not checked in
// either.
int eXosip_message_send_answer(int tid, int status, osip_message_t* answer) {
  return send_answer(tid, status, answer);
}

int eXosip_options_build_request(osip_message_t** options, const char* to, const char* from,
                                 const char* route) {
  return build_out_of_dialog(options, "OPTIONS", to, from, route);
}

// Has the same ownership rule as eXosip_message_send_request: a refused message is freed.
int eXosip_options_send_request(osip_message_t* options) { return eXosip_message_send_request(options); }

int eXosip_options_build_answer(int tid, int status, osip_message_t** answer) {
  return build_answer(tid, status, answer);
}

int eXosip_options_send_answer(int tid, int status, osip_message_t* answer) {
  return send_answer(tid, status, answer);
}

}  // extern "C"
