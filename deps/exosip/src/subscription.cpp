// Outgoing and incoming subscriptions. Not built yet: every call refuses, and incoming
// SUBSCRIBE and NOTIFY outside a dialog reach the queue as EXOSIP_MESSAGE_NEW.
#include "exosip_internal.h"

namespace exosip {

int subscription_on_new_request(osip_transaction_t*, osip_message_t*) { return OSIP_UNDEFINED_ERROR; }
void subscriptions_free_all() {}
void part2_run_due() {}

}  // namespace exosip

namespace {

int refuse_build(osip_message_t** out) {
  if (out != nullptr) *out = nullptr;
  return OSIP_UNDEFINED_ERROR;
}

int refuse_send(osip_message_t* msg) {
  osip_message_free(msg);
  return OSIP_UNDEFINED_ERROR;
}

}  // namespace

extern "C" {

int eXosip_subscribe_build_initial_request(osip_message_t** subscribe, const char*, const char*,
                                           const char*, const char*, int) {
  return refuse_build(subscribe);
}
int eXosip_subscribe_send_initial_request(osip_message_t* subscribe) { return refuse_send(subscribe); }
int eXosip_subscribe_build_refresh_request(int, osip_message_t** sub) { return refuse_build(sub); }
int eXosip_subscribe_send_refresh_request(int, osip_message_t* sub) { return refuse_send(sub); }
int eXosip_subscribe_remove(int) { return OSIP_UNDEFINED_ERROR; }
int eXosip_insubscription_build_answer(int, int, osip_message_t** answer) { return refuse_build(answer); }
int eXosip_insubscription_send_answer(int, int, osip_message_t* answer) { return refuse_send(answer); }
int eXosip_insubscription_build_notify(int, int, int, osip_message_t** request) { return refuse_build(request); }
int eXosip_insubscription_build_request(int, const char*, osip_message_t** request) {
  return refuse_build(request);
}
int eXosip_insubscription_send_request(int, osip_message_t* request) { return refuse_send(request); }
int eXosip_insubscription_remove(int) { return OSIP_UNDEFINED_ERROR; }

}  // extern "C"
