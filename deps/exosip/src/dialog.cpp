// Dialogs shared by calls and subscriptions: building requests within a dialog, the answers
// that create one, and small header helpers.
#include "dialog.h"

#include <cstring>

namespace exosip {
namespace {

int next_dialog_id = 1;

void ensure_tag(osip_from_t* header, const char* tag) {
  osip_generic_param_t* present = nullptr;
  osip_from_get_tag(header, &present);
  if (present == nullptr && tag != nullptr) osip_from_set_tag(header, osip_strdup(tag));
}

void replace_tag(osip_to_t* to, const char* tag) {
  osip_generic_param_t* present = nullptr;
  osip_to_get_tag(to, &present);
  if (present != nullptr) {
    osip_free(present->gvalue);
    present->gvalue = osip_strdup(tag);
  } else {
    osip_to_set_tag(to, osip_strdup(tag));
  }
}

bool has_lr(const osip_route_t* route) {
  osip_uri_param_t* lr = nullptr;
  osip_uri_uparam_get_byname(route->url, const_cast<char*>("lr"), &lr);
  return lr != nullptr;
}

void route_add_uri(osip_message_t* msg, const osip_uri_t* uri) {
  osip_route_t* route = nullptr;
  if (osip_route_init(&route) != 0) return;
  osip_uri_clone(uri, &route->url);
  osip_list_add(&msg->routes, route, -1);
}

// RFC 3261 12.2.1.1: a loose first route keeps the target in the request URI; a strict one
// takes its place and the target goes last in the Route set.
void apply_route_set(osip_message_t* msg, osip_dialog_t* od, const osip_uri_t* target) {
  auto* first = static_cast<osip_route_t*>(osip_list_get(&od->route_set, 0));
  const bool strict = first != nullptr && first->url != nullptr && !has_lr(first);
  int pos = 0;
  if (strict) {
    osip_uri_free(msg->req_uri);
    msg->req_uri = nullptr;
    osip_uri_t* uri = nullptr;
    osip_uri_clone(first->url, &uri);
    osip_message_set_uri(msg, uri);
    pos = 1;
  }
  for (; pos < osip_list_size(&od->route_set); ++pos) {
    auto* route = static_cast<osip_route_t*>(osip_list_get(&od->route_set, pos));
    osip_route_t* copy = nullptr;
    if (osip_route_clone(route, &copy) == 0) osip_list_add(&msg->routes, copy, -1);
  }
  if (strict) route_add_uri(msg, target);
}

bool needs_contact(const char* method) {
  return strcmp(method, "ACK") != 0 && strcmp(method, "BYE") != 0 && strcmp(method, "CANCEL") != 0;
}

// Our Contact in an answer names the user the request was sent to.
void answer_add_contact(osip_message_t* answer) {
  request_add_local_contact(answer);
  osip_contact_t* contact = nullptr;
  if (osip_message_get_contact(answer, 0, &contact) < 0 || contact == nullptr || contact->url == nullptr) {
    return;
  }
  const char* user = (answer->to && answer->to->url) ? answer->to->url->username : nullptr;
  osip_free(contact->url->username);
  contact->url->username = user ? osip_strdup(user) : nullptr;
}

}  // namespace

Dialog::~Dialog() {
  if (od != nullptr) osip_dialog_free(od);
}

bool Dialog::matches_request(osip_message_t* request) const {
  return od != nullptr && osip_dialog_match_as_uas(od, request) == 0;
}

bool Dialog::matches_answer(osip_message_t* answer) const {
  return od != nullptr && osip_dialog_match_as_uac(od, answer) == 0;
}

int dialog_next_id() { return next_dialog_id++; }

int dialog_build_request(Dialog& d, const char* method, osip_message_t** out, int cseq) {
  if (out == nullptr) return OSIP_BADPARAMETER;
  *out = nullptr;
  osip_dialog_t* od = d.od;
  if (od == nullptr || method == nullptr || od->remote_uri == nullptr || od->local_uri == nullptr) {
    return OSIP_BADPARAMETER;
  }
  const osip_uri_t* target = (od->remote_contact_uri && od->remote_contact_uri->url)
                                 ? od->remote_contact_uri->url
                                 : od->remote_uri->url;
  char *target_text = nullptr, *to_text = nullptr, *from_text = nullptr;
  osip_uri_to_str(target, &target_text);
  osip_to_to_str(od->remote_uri, &to_text);
  osip_from_to_str(od->local_uri, &from_text);
  int err = request_build(out, method, target_text, to_text, from_text, nullptr);
  osip_free(target_text);
  osip_free(to_text);
  osip_free(from_text);
  if (err != OSIP_SUCCESS) return err;
  osip_message_t* msg = *out;
  // The builder made a new Call-ID and From tag: the dialog's own replace them.
  osip_from_free(msg->from);
  msg->from = nullptr;
  osip_from_clone(od->local_uri, &msg->from);
  ensure_tag(msg->from, od->local_tag);
  osip_to_free(msg->to);
  msg->to = nullptr;
  osip_to_clone(od->remote_uri, &msg->to);
  ensure_tag(msg->to, od->remote_tag);
  osip_call_id_free(msg->call_id);
  msg->call_id = nullptr;
  osip_message_set_call_id(msg, od->call_id);
  hooks_call_dialog_request(msg);
  const bool keeps_cseq = strcmp(method, "ACK") == 0 || strcmp(method, "CANCEL") == 0;
  cseq_set_number(msg, keeps_cseq ? cseq : ++od->local_cseq);
  apply_route_set(msg, od, target);
  if (needs_contact(method)) request_add_local_contact(msg);
  osip_message_force_update(msg);
  return OSIP_SUCCESS;
}

int dialog_create_as_uas(Dialog& d, osip_message_t* request) {
  osip_message_t* model = nullptr;
  int err = answer_build(&model, request, 101);
  if (err != OSIP_SUCCESS) return err;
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
  if (tr->state != IST_PROCEEDING && tr->state != NIST_TRYING && tr->state != NIST_PROCEEDING) {
    return OSIP_WRONG_STATE;
  }
  osip_message_t* request = tr->orig_request;
  int err = answer_build(out, request, status);
  if (err != OSIP_SUCCESS) return err;
  osip_message_t* answer = *out;
  if (d != nullptr && d->od != nullptr && d->od->local_tag != nullptr && status > 100) {
    replace_tag(answer->to, d->od->local_tag);
  }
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
  Stack& s = stack();
  const int socket = udp_tl_get_socket();
  if (message == nullptr || socket < 0 || s.send_message == nullptr) return OSIP_WRONG_STATE;
  if (MSG_IS_REQUEST(message)) return s.send_message(nullptr, message, nullptr, 0, socket);
  char* address = nullptr;
  int port = 5060;
  osip_response_get_destination(message, &address, &port);
  const int err = s.send_message(nullptr, message, address, port, socket);
  osip_free(address);
  return err;
}

bool dialog_accept_remote_request(Dialog& d, osip_message_t* request) {
  osip_dialog_t* od = d.od;
  const int number = cseq_number(request);
  if (MSG_IS_ACK(request) || MSG_IS_CANCEL(request)) return true;
  if (od->remote_cseq > 0 && number <= od->remote_cseq) return false;
  od->remote_cseq = number;
  osip_contact_t* contact = nullptr;
  const bool refreshes = MSG_IS_INVITE(request) || MSG_IS_UPDATE(request) || MSG_IS_SUBSCRIBE(request) ||
                         MSG_IS_NOTIFY(request) || MSG_IS_REFER(request);
  if (refreshes && osip_message_get_contact(request, 0, &contact) >= 0 && contact && contact->url) {
    osip_contact_t* copy = nullptr;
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
  return value < 0 ? fallback : value;
}

int cseq_number(const osip_message_t* message) {
  return (message && message->cseq && message->cseq->number) ? osip_atoi(message->cseq->number) : -1;
}

void cseq_set_number(osip_message_t* message, int number) {
  osip_free(message->cseq->number);
  message->cseq->number = osip_strdup(std::to_string(number).c_str());
  osip_message_force_update(message);
}

bool same_call_id(const osip_message_t* a, const osip_message_t* b) {
  return a && b && a->call_id && b->call_id && osip_call_id_match(a->call_id, b->call_id) == 0;
}

std::string tag_of(const osip_from_t* from_or_to) {
  osip_generic_param_t* tag = nullptr;
  if (from_or_to == nullptr) return {};
  osip_from_get_tag(const_cast<osip_from_t*>(from_or_to), &tag);
  return (tag && tag->gvalue) ? tag->gvalue : "";
}

void body_remove(osip_message_t* message) {
  osip_list_special_free(&message->bodies, (void (*)(void*))osip_body_free);
  osip_content_type_free(message->content_type);
  message->content_type = nullptr;
  osip_content_length_free(message->content_length);
  message->content_length = nullptr;
  osip_message_force_update(message);
}

int request_copy_in_dialog(Dialog* d, const osip_message_t* request, osip_message_t** out) {
  int err = request_copy_for_retry(request, out);
  if (err == OSIP_SUCCESS && d != nullptr && d->od != nullptr) cseq_set_number(*out, ++d->od->local_cseq);
  return err;
}

int64_t refresh_delay_ms(int expires) {
  if (expires <= 0) return 0;
  // Short grants are refreshed half-way, long ones half a minute before they end.
  return expires <= 60 ? int64_t(expires) * 500 : (int64_t(expires) - 30) * 1000;
}

eXosip_event_type_t event_for_status(const eXosip_event_type_t (&by_class)[6], int status) {
  const int index = status < 100 ? 0 : status >= 600 ? 5 : status / 100 - 1;
  return by_class[index];
}

void event_push_for(eXosip_event_type_t type, osip_transaction_t* tr, int did,
                    const osip_message_t* answer) {
  eXosip_event_t* event = event_for_answer(type, tr, const_cast<osip_message_t*>(answer));
  if (event == nullptr) return;
  event->did = did;
  event_queue_push(event);
}

bool transaction_alive(int tid) {
  osip_transaction_t* tr = transaction_find(tid);
  if (tr == nullptr) return false;
  return tr->state != ICT_TERMINATED && tr->state != IST_TERMINATED && tr->state != NICT_TERMINATED &&
         tr->state != NIST_TERMINATED;
}

}  // namespace exosip
