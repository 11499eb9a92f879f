// What the stack does by itself for an event when asked: answer a challenge with credentials,
// retry a registration with the registrar's minimum interval, and the due retries and
// refreshes.
#include "exosip_internal.h"

namespace exosip {
namespace {

// Gives up on a registrar that keeps refusing our credentials.
constexpr int kMaxChallengedResends = 5;

// A copy of request for a new transaction, with credentials answering the challenge.
int copy_with_credentials(const osip_message_t* request, const osip_message_t* challenge, osip_message_t** out) {
  int err = request_copy_for_retry(request, out);
  if (err != OSIP_SUCCESS) return err;
  if (auth_answer_challenge(*out, challenge) != OSIP_SUCCESS) {
    osip_message_free(*out);
    *out = nullptr;
    return OSIP_NOTFOUND;
  }
  return OSIP_SUCCESS;
}

int resend_registration(eXosip_event_t* je) {
  Registration* reg = registration_find(je->rid);
  if (reg == nullptr) return OSIP_NOTFOUND;
  if (reg->challenge_retries >= kMaxChallengedResends) return OSIP_UNDEFINED_ERROR;
  osip_message_t* retry = nullptr;
  // From the last REGISTER sent, so the CSeq keeps growing whichever answer is retried.
  int err = copy_with_credentials(reg->last_request, je->response, &retry);
  if (err == OSIP_SUCCESS) err = registration_send(reg, retry);
  if (err == OSIP_SUCCESS) ++reg->challenge_retries;
  return err;
}

int resend_out_of_dialog(eXosip_event_t* je) {
  osip_message_t* retry = nullptr;
  int err = copy_with_credentials(je->request, je->response, &retry);
  if (err != OSIP_SUCCESS) return err;
  const int tid = transaction_start_client(retry, Owner::message, 0);
  return tid > 0 ? OSIP_SUCCESS : tid;
}

}  // namespace
}  // namespace exosip

using namespace exosip;

extern "C" {

int eXosip_default_action(eXosip_event_t* je) {
  if (je == nullptr || je->response == nullptr || je->request == nullptr) return OSIP_BADPARAMETER;
  if (part2_owns_event(je)) return part2_default_action(je);
  const int status = je->response->status_code;
  if (status != 401 && status != 407) return OSIP_UNDEFINED_ERROR;
  switch (je->type) {
    case EXOSIP_REGISTRATION_FAILURE: return resend_registration(je);
    case EXOSIP_MESSAGE_REQUESTFAILURE: return resend_out_of_dialog(je);
    default: return OSIP_UNDEFINED_ERROR;
  }
}

void eXosip_automatic_action(void) {
  registrations_run_due();
  part2_run_due();
}

void eXosip_automatic_refresh(void) {
  registrations_run_due();
  part2_run_due();
}

}  // extern "C"
