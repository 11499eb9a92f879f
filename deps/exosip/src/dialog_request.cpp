// Requests within a dialog (RFC 3261 12.2.1.1): the dialog's Call-ID, tags, next CSeq, remote
// target and route set.
#include "exosip_internal.h"

namespace exosip {
namespace {

// A copy of a From or To with the dialog's tag in place of any other.
int clone_with_tag(const osip_from_t* header, const char* tag, osip_from_t** out) {
  if (header == nullptr || osip_from_clone(header, out) != 0) return OSIP_SYNTAXERROR;
  if (tag == nullptr || tag[0] == '\0') return OSIP_SUCCESS;
  if (osip_generic_param_t* existing = header_tag(*out)) {
    osip_free(existing->gvalue);
    existing->gvalue = osip_strdup(tag);
  } else {
    osip_from_set_tag(*out, osip_strdup(tag));
  }
  return OSIP_SUCCESS;
}

int add_route(osip_message_t* msg, const osip_uri_t* uri) {
  osip_route_t* route = nullptr;
  if (osip_route_init(&route) != 0) return OSIP_NOMEM;
  if (osip_uri_clone(uri, &route->url) != 0) {
    osip_route_free(route);
    return OSIP_NOMEM;
  }
  osip_list_add(&msg->routes, route, -1);
  return OSIP_SUCCESS;
}

// RFC 3261 12.2.1.1: a loose first route keeps the remote target as request URI; a strict one
// becomes the request URI and the remote target goes last in the Route.
int set_target_and_routes(osip_message_t* msg, osip_dialog_t* dialog) {
  const osip_uri_t* target = dialog->remote_contact_uri && dialog->remote_contact_uri->url
                                 ? dialog->remote_contact_uri->url
                                 : dialog->remote_uri->url;
  if (target == nullptr) return OSIP_SYNTAXERROR;
  auto* first = static_cast<osip_record_route_t*>(osip_list_get(&dialog->route_set, 0));
  osip_uri_param_t* lr = nullptr;
  if (first != nullptr && first->url != nullptr) osip_uri_uparam_get_byname(first->url, const_cast<char*>("lr"), &lr);
  const bool strict = first != nullptr && first->url != nullptr && lr == nullptr;
  osip_uri_t* uri = nullptr;
  if (osip_uri_clone(strict ? first->url : target, &uri) != 0) return OSIP_NOMEM;
  osip_message_set_uri(msg, uri);
  for (int pos = strict ? 1 : 0; pos < osip_list_size(&dialog->route_set); ++pos) {
    auto* route = static_cast<osip_record_route_t*>(osip_list_get(&dialog->route_set, pos));
    if (route->url != nullptr && add_route(msg, route->url) != OSIP_SUCCESS) return OSIP_NOMEM;
  }
  return strict ? add_route(msg, target) : OSIP_SUCCESS;
}

int fill_request(osip_message_t* msg, const char* method, osip_dialog_t* dialog) {
  osip_message_set_method(msg, osip_strdup(method));
  osip_message_set_version(msg, osip_strdup("SIP/2.0"));
  if (clone_with_tag(dialog->remote_uri, dialog->remote_tag, &msg->to) != OSIP_SUCCESS ||
      clone_with_tag(dialog->local_uri, dialog->local_tag, &msg->from) != OSIP_SUCCESS) {
    return OSIP_SYNTAXERROR;
  }
  osip_message_set_call_id(msg, dialog->call_id);
  hooks_call_dialog_request(msg);
  // An ACK repeats the CSeq number of its INVITE; every other request takes the next one.
  if (strcmp(method, "ACK") != 0) ++dialog->local_cseq;
  osip_message_set_cseq(msg, (std::to_string(dialog->local_cseq) + " " + method).c_str());
  int err = set_target_and_routes(msg, dialog);
  if (err != OSIP_SUCCESS) return err;
  request_add_via(msg);
  osip_message_set_max_forwards(msg, "70");
  request_add_local_contact(msg);
  if (!stack().user_agent.empty()) osip_message_set_user_agent(msg, stack().user_agent.c_str());
  return OSIP_SUCCESS;
}

}  // namespace

int _eXosip_build_request_within_dialog(osip_message_t** dest, const char* method, osip_dialog_t* dialog) {
  if (dest == nullptr) return OSIP_BADPARAMETER;
  *dest = nullptr;
  if (!request_method_is_token(method) || dialog == nullptr || dialog->call_id == nullptr ||
      dialog->local_uri == nullptr || dialog->remote_uri == nullptr) {
    return OSIP_BADPARAMETER;
  }
  osip_message_t* msg = nullptr;
  if (osip_message_init(&msg) != 0) return OSIP_NOMEM;
  const int err = fill_request(msg, method, dialog);
  if (err != OSIP_SUCCESS) {
    osip_message_free(msg);
    return err;
  }
  *dest = msg;
  return OSIP_SUCCESS;
}

}  // namespace exosip
