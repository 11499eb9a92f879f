// INVITE dialogs. Not built yet: every call refuses, and incoming INVITEs are answered 501 by
// the incoming path.
#include "exosip_internal.h"

namespace exosip {

int call_on_new_invite(osip_transaction_t*, osip_message_t*) { return OSIP_UNDEFINED_ERROR; }
int call_on_request_in_dialog(osip_transaction_t*, osip_message_t*) { return OSIP_UNDEFINED_ERROR; }
int call_on_ack(osip_message_t*, const char*, int) { return OSIP_UNDEFINED_ERROR; }
int call_on_cancel(osip_transaction_t*, osip_message_t*) { return OSIP_UNDEFINED_ERROR; }
int call_on_stray_answer(osip_message_t*) { return OSIP_UNDEFINED_ERROR; }
void calls_free_all() {}

}  // namespace exosip

extern "C" {

int eXosip_call_build_initial_invite(osip_message_t** invite, const char*, const char*, const char*,
                                     const char*) {
  if (invite != nullptr) *invite = nullptr;
  return OSIP_UNDEFINED_ERROR;
}
int eXosip_call_send_initial_invite(osip_message_t* invite) {
  osip_message_free(invite);
  return OSIP_UNDEFINED_ERROR;
}
int eXosip_call_set_reference(int, void*) { return OSIP_UNDEFINED_ERROR; }
void* eXosip_call_get_reference(int) { return nullptr; }
int eXosip_call_build_answer(int, int, osip_message_t** answer) {
  if (answer != nullptr) *answer = nullptr;
  return OSIP_UNDEFINED_ERROR;
}
int eXosip_call_send_answer(int, int, osip_message_t* answer) {
  osip_message_free(answer);
  return OSIP_UNDEFINED_ERROR;
}
int eXosip_call_build_ack(int, osip_message_t** ack) {
  if (ack != nullptr) *ack = nullptr;
  return OSIP_UNDEFINED_ERROR;
}
int eXosip_call_send_ack(int, osip_message_t* ack) {
  osip_message_free(ack);
  return OSIP_UNDEFINED_ERROR;
}
int eXosip_call_build_request(int, const char*, osip_message_t** request) {
  if (request != nullptr) *request = nullptr;
  return OSIP_UNDEFINED_ERROR;
}
int eXosip_call_build_info(int did, osip_message_t** request) {
  return eXosip_call_build_request(did, "INFO", request);
}
int eXosip_call_build_options(int did, osip_message_t** request) {
  return eXosip_call_build_request(did, "OPTIONS", request);
}
int eXosip_call_build_update(int did, osip_message_t** request) {
  return eXosip_call_build_request(did, "UPDATE", request);
}
int eXosip_call_build_refer(int did, const char*, osip_message_t** request) {
  return eXosip_call_build_request(did, "REFER", request);
}
int eXosip_call_build_notify(int did, int, osip_message_t** request) {
  return eXosip_call_build_request(did, "NOTIFY", request);
}
int eXosip_call_send_request(int, osip_message_t* request) {
  osip_message_free(request);
  return OSIP_UNDEFINED_ERROR;
}
int eXosip_call_terminate(int, int) { return OSIP_UNDEFINED_ERROR; }
int eXosip_call_find_by_replaces(char*) { return OSIP_UNDEFINED_ERROR; }
int eXosip_call_get_referto(int, char* refer_to, size_t refer_to_len) {
  if (refer_to != nullptr && refer_to_len > 0) refer_to[0] = '\0';
  return OSIP_UNDEFINED_ERROR;
}

}  // extern "C"
