// Dialogs shared by calls and subscriptions: building requests within a dialog, the answers
// that create one, and small header helpers.
#include "dialog.h"

#include <cstring>

namespace exosip {
namespace {

// Keeps the dialog record that calls and subscriptions share and builds messages from it. A record
// is created from a request we answer or from an answer we receive; later requests and answers
// take their dialog data from it, and dialog_accept_remote_request updates its remote CSeq and
// target. Retries start from a copy of the old request, which then gets a new CSeq, credentials or
// a longer interval. The id counter is shared state with no lock of its own.
int next_dialog_id = 1;

// Changes an existing tag in place, since osip_to_set_tag would add a second tag parameter beside
// it.
void replace_tag(osip_to_t* to, const char* tag) {
  if (osip_generic_param_t* present = header_tag(to)) {
    osip_free(present->gvalue);
    present->gvalue = osip_strdup(tag);
  } else {
    osip_to_set_tag(to, osip_strdup(tag));
  }
}

// Our Contact in an answer names the user the request was sent to.
void answer_add_contact(osip_message_t* answer) {
  request_add_local_contact(answer);
  osip_contact_t* contact = nullptr;
  if (osip_message_get_contact(answer, 0, &contact) < 0 || contact == nullptr || contact->url == nullptr) {
    return;
  }
  const char* user = (answer->to && answer->to->url) ? answer->to->url->username : nullptr;
  // The URL owns its user name, so the new one must be a copy. A To without a user clears it.
  osip_free(contact->url->username);
  contact->url->username = user ? osip_strdup(user) : nullptr;
}

}  // namespace

Dialog::~Dialog() {
  if (od != nullptr) osip_dialog_free(od);
}

// The osip match functions return 0 for a match. In a request from the peer our tag is in To; in
// an answer to our own request it is in From.
bool Dialog::matches_request(osip_message_t* request) const {
  return od != nullptr && osip_dialog_match_as_uas(od, request) == 0;
}

bool Dialog::matches_answer(osip_message_t* answer) const {
  return od != nullptr && osip_dialog_match_as_uac(od, answer) == 0;
}

int dialog_next_id() { return next_dialog_id++; }

// A cseq of 0 keeps the number the builder gave. With 5, the request carries CSeq 5 wherever the
// dialog's own count stands.
int dialog_build_request(Dialog& d, const char* method, osip_message_t** out, int cseq) {
  if (out == nullptr) return OSIP_BADPARAMETER;
  *out = nullptr;
  if (d.od == nullptr) return OSIP_BADPARAMETER;
  const int err = _eXosip_build_request_within_dialog(out, method, d.od);
  if (err == OSIP_SUCCESS && cseq > 0) cseq_set_number(*out, cseq);  // an ACK names the INVITE it answers
  return err;
}

// The 101 is only a template and is freed unsent; it leaves the new record in the early state. The
// id is assigned last, so a failure uses none up.
int dialog_create_as_uas(Dialog& d, osip_message_t* request) {
  osip_message_t* model = nullptr;
  int err = answer_build(&model, request, 101);
  if (err != OSIP_SUCCESS) return err;
  // libosip2 takes the route set from the answer, which carries the request's Record-Route.
  osip_list_clone(&request->record_routes, &model->record_routes, (int (*)(void*, void**))osip_record_route_clone);
  err = osip_dialog_init_as_uas(&d.od, request, model);
  osip_message_free(model);
  if (err != OSIP_SUCCESS) return err;
  d.did = dialog_next_id();
  return OSIP_SUCCESS;
}

int dialog_create_as_uac(Dialog& d, osip_message_t* answer) {
  int err = osip_dialog_init_as_uac(&d.od, answer);
  if (err != OSIP_SUCCESS) return err;
  d.did = dialog_next_id();
  return OSIP_SUCCESS;
}

int dialog_build_answer(Dialog* d, int tid, int status, osip_message_t** out) {
  if (out == nullptr) return OSIP_BADPARAMETER;
  *out = nullptr;
  osip_transaction_t* tr = transaction_find(tid);
  if (tr == nullptr || tr->orig_request == nullptr || (tr->ctx_type != IST && tr->ctx_type != NIST)) {
    return OSIP_NOTFOUND;
  }
  if (!server_transaction_open(tr)) return OSIP_WRONG_STATE;
  osip_message_t* request = tr->orig_request;
  int err = answer_build(out, request, status);
  if (err != OSIP_SUCCESS) return err;
  osip_message_t* answer = *out;
  if (d != nullptr && d->od != nullptr && d->od->local_tag != nullptr && status > 100) {
    replace_tag(answer->to, d->od->local_tag);
  }
  // A 180 to an INVITE gets Record-Route and Contact; a 486 to it, or a 200 to a BYE, gets only
  // the dialog's tag.
  const bool creates = status > 100 && status < 300 && (MSG_IS_INVITE(request) || MSG_IS_SUBSCRIBE(request));
  if (creates) {
    osip_list_clone(&request->record_routes, &answer->record_routes,
                    (int (*)(void*, void**))osip_record_route_clone);
    answer_add_contact(answer);
  }
  osip_message_force_update(answer);
  return OSIP_SUCCESS;
}

int message_send_without_transaction(osip_message_t* message) {
  const int socket = udp_tl_get_socket();
  if (message == nullptr || socket < 0 || eXtl_udp.tl_send_message == nullptr) return OSIP_WRONG_STATE;
  // A request is passed without an address, leaving the destination to the transport; an answer's
  // destination is read from its Via. The message is not freed here, so call_ack_send can keep it.
  if (MSG_IS_REQUEST(message)) return eXtl_udp.tl_send_message(nullptr, message, nullptr, 0, socket);
  char* address = nullptr;
  int port = 5060;
  osip_response_get_destination(message, &address, &port);
  const int err = eXtl_udp.tl_send_message(nullptr, message, address, port, socket);
  osip_free(address);
  return err;
}

bool dialog_accept_remote_request(Dialog& d, osip_message_t* request) {
  osip_dialog_t* od = d.od;
  const int number = cseq_number(request);
  // These two reuse the CSeq number of their INVITE, so the check below would reject them.
  if (MSG_IS_ACK(request) || MSG_IS_CANCEL(request)) return true;
  // With 10 stored, 10 and 9 are refused and 11 is accepted. A stored 0 means there is nothing to
  // compare with yet.
  if (od->remote_cseq > 0 && number <= od->remote_cseq) return false;
  od->remote_cseq = number;
  osip_contact_t* contact = nullptr;
  const bool refreshes = MSG_IS_INVITE(request) || MSG_IS_UPDATE(request) || MSG_IS_SUBSCRIBE(request) ||
                         MSG_IS_NOTIFY(request) || MSG_IS_REFER(request);
  if (refreshes && osip_message_get_contact(request, 0, &contact) >= 0 && contact && contact->url) {
    osip_contact_t* copy = nullptr;
    // Cloning comes before freeing, so a failed copy leaves the old target in place.
    if (osip_contact_clone(contact, &copy) == 0) {
      osip_contact_free(od->remote_contact_uri);
      od->remote_contact_uri = copy;
    }
  }
  return true;
}

std::string header_value(const osip_message_t* message, const char* name) {
  osip_header_t* header = nullptr;
  if (message == nullptr ||
      osip_message_header_get_byname(message, name, 0, &header) < 0 || header == nullptr ||
      header->hvalue == nullptr) {
    return {};
  }
  return header->hvalue;
}

void header_remove(osip_message_t* message, const char* name) {
  osip_header_t* header = nullptr;
  int pos;
  // Removal shifts later entries, so each pass searches from 0 again. osip_list_remove only
  // unlinks, so the header is freed separately.
  while ((pos = osip_message_header_get_byname(message, name, 0, &header)) >= 0 && header != nullptr) {
    osip_list_remove(&message->headers, pos);
    osip_header_free(header);
    header = nullptr;
  }
  osip_message_force_update(message);
}

void header_replace(osip_message_t* message, const char* name, const char* value) {
  header_remove(message, name);
  osip_message_set_header(message, name, value);
}

int expires_of(const osip_message_t* message, int fallback) {
  osip_header_t* expires = nullptr;
  if (message == nullptr || osip_message_get_expires(message, 0, &expires) < 0 || expires == nullptr ||
      expires->hvalue == nullptr) {
    return fallback;
  }
  const int value = osip_atoi(expires->hvalue);
  // Zero is a real value, not a missing one: "Expires: 0" returns 0 and not the fallback.
  return value < 0 ? fallback : value;
}

int cseq_number(const osip_message_t* message) {
  return (message && message->cseq && message->cseq->number) ? osip_atoi(message->cseq->number) : -1;
}

// The message must already have a CSeq header. The forced update makes osip write the text anew
// instead of reusing a cached one with the old number.
void cseq_set_number(osip_message_t* message, int number) {
  osip_free(message->cseq->number);
  message->cseq->number = osip_strdup(std::to_string(number).c_str());
  osip_message_force_update(message);
}

bool same_call_id(const osip_message_t* a, const osip_message_t* b) {
  return a && b && a->call_id && b->call_id && osip_call_id_match(a->call_id, b->call_id) == 0;
}

std::string tag_of(const osip_from_t* from_or_to) {
  osip_generic_param_t* tag = from_or_to ? header_tag(const_cast<osip_from_t*>(from_or_to)) : nullptr;
  return (tag && tag->gvalue) ? tag->gvalue : "";
}

// The pointers are nulled because the message would otherwise print or free them again.
void body_remove(osip_message_t* message) {
  osip_list_special_free(&message->bodies, (void (*)(void*))osip_body_free);
  osip_content_type_free(message->content_type);
  message->content_type = nullptr;
  osip_content_length_free(message->content_length);
  message->content_length = nullptr;
  osip_message_force_update(message);
}

// The dialog's counter moves with the copy: at 4, both the retry and the dialog go to 5. Without a
// dialog the copy keeps the number request_copy_for_retry left in it.
int request_copy_in_dialog(Dialog* d, const osip_message_t* request, osip_message_t** out) {
  int err = request_copy_for_retry(request, out);
  if (err == OSIP_SUCCESS && d != nullptr && d->od != nullptr) cseq_set_number(*out, ++d->od->local_cseq);
  return err;
}

osip_message_t* request_with_credentials(Dialog* d, const osip_message_t* request, const osip_message_t* answer,
                                         const SavedCredentials* saved) {
  osip_message_t* retry = nullptr;
  // The CSeq is taken before any credentials are tried, so a nullptr result can leave a gap in the
  // numbers, though they still rise.
  if (request == nullptr || request_copy_in_dialog(d, request, &retry) != OSIP_SUCCESS) return nullptr;
  if (auth_answer_challenge(retry, answer) == OSIP_SUCCESS) return retry;
  if (saved != nullptr && auth_answer_challenge(retry, answer, saved) == OSIP_SUCCESS) return retry;
  osip_message_free(retry);
  return nullptr;
}

// The copy is made first because starting the transaction takes over request. On failure *kept
// still holds its old message.
int transaction_start_keeping_copy(osip_message_t* request, Owner owner, int id, osip_message_t** kept) {
  osip_message_t* copy = nullptr;
  osip_message_clone(request, &copy);
  const int tid = transaction_start_client(request, owner, id);
  if (tid < 0) {
    osip_message_free(copy);
    return tid;
  }
  osip_message_free(*kept);
  *kept = copy;
  return tid;
}

int request_adjust_to_answer(osip_message_t* retry, const osip_message_t* answer) {
  const int status = answer->status_code;
  if (status == 401 || status == 407) return auth_answer_challenge(retry, answer);
  const bool interval = status == 423 || status == 422;
  const std::string minimum = interval ? header_value(answer, status == 423 ? "Min-Expires" : "Min-SE") : "";
  // A 423 or 422 without its minimum header counts as malformed; for other statuses there is
  // nothing to adjust.
  if (minimum.empty()) return interval ? OSIP_SYNTAXERROR : OSIP_UNDEFINED_ERROR;
  if (status == 423) {
    header_replace(retry, "Expires", minimum.c_str());
  } else {
    // RFC 4028 6: the retry asks for at least the smallest interval the server takes.
    header_replace(retry, "Session-Expires", minimum.c_str());
    header_replace(retry, "Min-SE", minimum.c_str());
  }
  return OSIP_SUCCESS;
}

// 60 s gives 30000 ms, 61 s gives 31000 and 3600 s gives 3570000. The 64-bit arithmetic keeps very
// long grants from overflowing int.
int64_t refresh_delay_ms(int expires) {
  if (expires <= 0) return 0;
  // Short grants are refreshed half-way, long ones half a minute before they end.
  return expires <= 60 ? int64_t(expires) * 500 : (int64_t(expires) - 30) * 1000;
}

eXosip_event_type_t event_for_status(const eXosip_event_type_t (&by_class)[6], int status) {
  // Values outside the six classes are clamped to stay within the table: 99 and 183 give 0, 404
  // gives 3, 700 gives 5.
  const int index = status < 100 ? 0 : status >= 600 ? 5 : status / 100 - 1;
  return by_class[index];
}

// A completed transaction still counts as alive until it terminates; an unknown id does not.
bool transaction_alive(int tid) {
  osip_transaction_t* tr = transaction_find(tid);
  if (tr == nullptr) return false;
  return tr->state != ICT_TERMINATED && tr->state != IST_TERMINATED && tr->state != NICT_TERMINATED &&
         tr->state != NIST_TERMINATED;
}

bool client_transaction_pending(int tid) {
  osip_transaction_t* tr = transaction_find(tid);
  return tr != nullptr && (tr->state == ICT_PRE_CALLING || tr->state == ICT_CALLING || tr->state == ICT_PROCEEDING ||
                           tr->state == NICT_PRE_TRYING || tr->state == NICT_TRYING || tr->state == NICT_PROCEEDING);
}

// Completed states are left out, so dialog_build_answer can work from the request's arrival until
// its final answer, but not after.
bool server_transaction_open(const osip_transaction_t* tr) {
  return tr != nullptr && (tr->state == IST_PRE_PROCEEDING || tr->state == IST_PROCEEDING ||
                           tr->state == NIST_PRE_TRYING || tr->state == NIST_TRYING || tr->state == NIST_PROCEEDING);
}

}  // namespace exosip
