// Building requests and answers: Call-ID, tags, branches, Via, Contact and the common headers.
#include <cstdio>
#include <cstring>
#include <random>

#include "exosip_internal.h"

namespace exosip {

// Builds the SIP messages the stack sends, as oSIP structures. request_build checks the caller's
// texts and makes a new request with its own Call-ID, From tag and branch, while
// request_copy_for_retry derives the next request from one already built. Answers start in
// answer_build, which copies the identifying headers of the request and leaves status and To tag
// to answer_set_status. Via and Contact take host and port from local_contact_host and local_port,
// so both name the same endpoint. The builders pass a finished message to the caller, who owns it,
// and free a half-built one on failure.
bool request_method_is_token(const char* text) {
  if (text == nullptr || text[0] == '\0') return false;
  for (const char* c = text; *c; ++c) {
    // The cast matters because isalnum is undefined for negative char values. The loop stops
    // before the terminator, which strchr would otherwise find.
    if (!isalnum(static_cast<unsigned char>(*c)) && strchr("-.!%*_+`'~", *c) == nullptr) return false;
  }
  return true;
}

namespace {

// A header value given by the caller must not carry a line break into the message.
bool is_single_line(const char* text) { return text == nullptr || strpbrk(text, "\r\n") == nullptr; }

// Each call draws a new branch. Its prefix z9hG4bK marks branches that are unique as RFC 3261
// requires.
std::string via_value() {
  char host[64];
  local_contact_host(host, sizeof host);
  // Only an IPv6 address contains a colon; it needs brackets, because a port follows after another
  // colon.
  const bool v6 = strchr(host, ':') != nullptr;
  std::string via = std::string("SIP/2.0/UDP ") + (v6 ? "[" : "") + host + (v6 ? "]" : "") + ":" +
                    std::to_string(local_port()) + ";branch=z9hG4bK" + random_token(20);
  // Sent without a value: the receiver fills in the port it saw and answers to that port.
  if (options().use_rport) via += ";rport";
  return via;
}

// Without a Request-URI the To address is used, so To must be set first. It is cloned because the
// message frees both URIs separately.
int set_request_uri(osip_message_t* msg, const char* request_uri) {
  osip_uri_t* uri = nullptr;
  if (request_uri == nullptr) {
    if (osip_uri_clone(msg->to->url, &uri) != 0) return OSIP_SYNTAXERROR;
    osip_message_set_uri(msg, uri);
    return OSIP_SUCCESS;
  }
  if (osip_uri_init(&uri) != 0) return OSIP_NOMEM;
  if (osip_uri_parse(uri, request_uri) != 0) {
    osip_uri_free(uri);
    return OSIP_SYNTAXERROR;
  }
  osip_message_set_uri(msg, uri);
  return OSIP_SUCCESS;
}

// A null or empty route means none and is no error. Once in the list, the route is freed with the
// message.
int add_route(osip_message_t* msg, const char* route_text) {
  if (route_text == nullptr || route_text[0] == '\0') return OSIP_SUCCESS;
  osip_route_t* route = nullptr;
  if (osip_route_init(&route) != 0) return OSIP_NOMEM;
  if (osip_route_parse(route, route_text) != 0 || route->url == nullptr) {
    osip_route_free(route);
    return OSIP_SYNTAXERROR;
  }
  osip_uri_param_t* lr = nullptr;
  osip_uri_uparam_get_byname(route->url, const_cast<char*>("lr"), &lr);
  // The lr parameter marks the proxy as a loose router, which leaves the Request-URI as the final
  // target.
  if (lr == nullptr) osip_uri_uparam_add(route->url, osip_strdup("lr"), nullptr);
  osip_list_add(&msg->routes, route, -1);
  return OSIP_SUCCESS;
}

int add_common_headers(osip_message_t* msg, const char* method) {
  osip_message_set_call_id(msg, random_token(24).c_str());
  // Numbering starts at 20, and request_copy_for_retry counts on from there. The method here must
  // equal that of the request line.
  std::string cseq = "20 ";
  cseq += method;
  osip_message_set_cseq(msg, cseq.c_str());
  request_add_via(msg);
  osip_message_set_max_forwards(msg, "70");
  if (!stack().user_agent.empty()) osip_message_set_user_agent(msg, stack().user_agent.c_str());
  return OSIP_SUCCESS;
}

}  // namespace

// Gives null both for a missing header and for a header without a tag.
osip_generic_param_t* header_tag(osip_from_t* header) {
  osip_generic_param_t* tag = nullptr;
  if (header != nullptr) osip_generic_param_get_byname(&header->gen_params, const_cast<char*>("tag"), &tag);
  return tag;
}

std::string random_token(size_t length) {
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // One generator per thread, since a shared one would need a lock.
  thread_local std::mt19937_64 generator{std::random_device{}()};
  // The array holds 36 characters and the terminator, so sizeof is 37 and the highest index drawn
  // is 35, the digit 9.
  std::uniform_int_distribution<size_t> pick(0, sizeof kAlphabet - 2);
  std::string token(length, 'a');
  for (char& c : token) c = kAlphabet[pick(generator)];
  return token;
}

// Via and Contact carry the public address and port once they are known (masquerade, rport).
int local_contact_host(char* buffer, size_t size) {
  char public_ip[64];
  char public_port[16];
  udp_tl_get_masquerade_contact(public_ip, sizeof public_ip, public_port, sizeof public_port);
  // A known public address wins, then the address we listen on. The wildcards are passed over, as
  // no peer can reach them, and the local address is guessed instead.
  if (public_ip[0] != '\0') {
    snprintf(buffer, size, "%s", public_ip);
    return 0;
  }
  const char* ifs = eXtl_udp.proto_ifs;
  if (ifs[0] != '\0' && strcmp(ifs, "0.0.0.0") != 0 && strcmp(ifs, "::") != 0 && strcmp(ifs, "::0") != 0) {
    snprintf(buffer, size, "%s", ifs);
    return 0;
  }
  return eXosip_guess_localip(eXtl_udp.proto_family, buffer, int(size));
}

int request_add_via(osip_message_t* request) { return osip_message_set_via(request, via_value().c_str()); }

int local_port() {
  char public_ip[64];
  char public_port[16];
  udp_tl_get_masquerade_contact(public_ip, sizeof public_ip, public_port, sizeof public_port);
  const int port = osip_atoi(public_port);
  // A public port counts only within 1 to 65535. Otherwise the listening port is used, or 5060 if
  // none is set.
  if (port > 0 && port <= 65535) return port;
  return eXtl_udp.proto_port > 0 ? eXtl_udp.proto_port : 5060;
}

// The user part comes from the From header, which must therefore be set before; without it the
// Contact holds only host and port.
int request_add_local_contact(osip_message_t* msg) {
  char host[64];
  local_contact_host(host, sizeof host);
  const bool v6 = strchr(host, ':') != nullptr;
  const char* user = (msg->from && msg->from->url) ? msg->from->url->username : nullptr;
  std::string contact = "<sip:";
  if (user != nullptr && user[0] != '\0') contact += std::string(user) + "@";
  contact += std::string(v6 ? "[" : "") + host + (v6 ? "]" : "") + ":" + std::to_string(local_port()) + ">";
  return osip_message_set_contact(msg, contact.c_str());
}

// The out pointer is null after any failure past its own check. The caller's texts are checked
// before anything is allocated.
int request_build(osip_message_t** out, const char* method, const char* request_uri, const char* to,
                  const char* from, const char* route) {
  if (out == nullptr) return OSIP_BADPARAMETER;
  *out = nullptr;
  if (!request_method_is_token(method) || to == nullptr || from == nullptr || !is_single_line(to) ||
      !is_single_line(from) || !is_single_line(route) || !is_single_line(request_uri)) {
    return OSIP_BADPARAMETER;
  }
  osip_message_t* msg = nullptr;
  if (osip_message_init(&msg) != 0) return OSIP_NOMEM;
  osip_message_set_method(msg, osip_strdup(method));
  osip_message_set_version(msg, osip_strdup("SIP/2.0"));
  // Starts as an error, so a To or From that does not parse, or has no URI, reaches the cleanup
  // below.
  int err = OSIP_SYNTAXERROR;
  if (osip_message_set_to(msg, to) == 0 && osip_message_set_from(msg, from) == 0 && msg->to->url &&
      msg->from->url) {
    osip_from_set_tag(msg->from, osip_strdup(random_token(10).c_str()));
    // Needs the To header set above when request_uri is null.
    err = set_request_uri(msg, request_uri);
    if (err == OSIP_SUCCESS) err = add_route(msg, route);
    if (err == OSIP_SUCCESS) err = add_common_headers(msg, method);
  }
  if (err != OSIP_SUCCESS) {
    osip_message_free(msg);
    return err;
  }
  *out = msg;
  return OSIP_SUCCESS;
}

namespace {

// RFC 3261 8.2.6.2: the headers an answer copies from its request.
int copy_answer_headers(const osip_message_t* request, osip_message_t* msg) {
  int err = osip_list_clone(&request->vias, &msg->vias, (int (*)(void*, void**))osip_via_clone);
  if (err == 0) err = osip_from_clone(request->from, &msg->from);
  if (err == 0) err = osip_to_clone(request->to, &msg->to);
  if (err == 0) err = osip_call_id_clone(request->call_id, &msg->call_id);
  if (err == 0) err = osip_cseq_clone(request->cseq, &msg->cseq);
  return err == 0 ? OSIP_SUCCESS : OSIP_SYNTAXERROR;
}

}  // namespace

int answer_build(osip_message_t** out, const osip_message_t* request, int status) {
  if (out == nullptr || request == nullptr || status < 100 || status > 699) return OSIP_BADPARAMETER;
  *out = nullptr;
  osip_message_t* msg = nullptr;
  if (osip_message_init(&msg) != 0) return OSIP_NOMEM;
  osip_message_set_version(msg, osip_strdup("SIP/2.0"));
  if (copy_answer_headers(request, msg) != OSIP_SUCCESS) {
    osip_message_free(msg);
    return OSIP_SYNTAXERROR;
  }
  // Comes after the headers are copied, since it looks at the To header to decide about a tag.
  answer_set_status(msg, status);
  if (!stack().user_agent.empty()) osip_message_set_user_agent(msg, stack().user_agent.c_str());
  *out = msg;
  return OSIP_SUCCESS;
}

// Can also be applied to an answer that already has a status: the old reason text is freed first
// and an existing To tag stays. An answer changed from 180 to 200 thus keeps its dialog.
void answer_set_status(osip_message_t* answer, int status) {
  osip_message_set_status_code(answer, status);
  const char* reason = osip_message_get_reason(status);
  osip_free(answer->reason_phrase);
  osip_message_set_reason_phrase(answer, osip_strdup(reason ? reason : "Unknown"));
  // A 100 gets no tag, as it creates no dialog. A request within a dialog brings its tag along in
  // To.
  if (header_tag(answer->to) == nullptr && status > 100) {
    osip_to_set_tag(answer->to, osip_strdup(random_token(10).c_str()));
  }
}

// Keeps the request line and the headers that answers need, without the body, so answers can be
// built after the request itself is gone.
int request_copy_for_answers(const osip_message_t* request, osip_message_t** out) {
  if (out == nullptr || request == nullptr || !MSG_IS_REQUEST(request)) return OSIP_BADPARAMETER;
  *out = nullptr;
  osip_message_t* msg = nullptr;
  if (osip_message_init(&msg) != 0) return OSIP_NOMEM;
  osip_message_set_method(msg, osip_strdup(request->sip_method));
  osip_message_set_version(msg, osip_strdup(request->sip_version));
  int err = request->req_uri != nullptr ? osip_uri_clone(request->req_uri, &msg->req_uri) : 0;
  // A dialog-creating answer copies the Record-Route too.
  if (err == 0) {
    err = osip_list_clone(&request->record_routes, &msg->record_routes,
                          (int (*)(void*, void**))osip_record_route_clone);
  }
  if (err != 0 || copy_answer_headers(request, msg) != OSIP_SUCCESS) {
    osip_message_free(msg);
    return OSIP_SYNTAXERROR;
  }
  *out = msg;
  return OSIP_SUCCESS;
}

// Changes only the topmost Via. A resent request needs a new branch, or the server would take it
// for a retransmission of the old one; host and port are renewed as the public address may have
// been learned since.
void request_refresh_via(osip_message_t* request) {
  osip_via_t* via = nullptr;
  if (osip_message_get_via(request, 0, &via) < 0 || via == nullptr) return;
  char host[64];
  local_contact_host(host, sizeof host);
  osip_free(via->host);
  via->host = osip_strdup(host);
  osip_free(via->port);
  via->port = osip_strdup(std::to_string(local_port()).c_str());
  const std::string branch = "z9hG4bK" + random_token(20);
  osip_generic_param_t* param = nullptr;
  osip_via_param_get_byname(via, const_cast<char*>("branch"), &param);
  if (param != nullptr) {
    osip_free(param->gvalue);
    param->gvalue = osip_strdup(branch.c_str());
  } else {
    osip_via_set_branch(via, osip_strdup(branch.c_str()));
  }
  // Drops the cached text, so that the new Via and the CSeq changed by request_copy_for_retry are
  // really sent.
  osip_message_force_update(request);
}

// Call-ID and From tag stay, and CSeq goes up by one, for example from 20 to 21. On failure the
// out pointer is left untouched.
int request_copy_for_retry(const osip_message_t* request, osip_message_t** out) {
  if (request == nullptr || out == nullptr || request->cseq == nullptr) return OSIP_BADPARAMETER;
  osip_message_t* copy = nullptr;
  if (osip_message_clone(request, &copy) != 0) return OSIP_NOMEM;
  const int next = osip_atoi(copy->cseq->number) + 1;
  osip_free(copy->cseq->number);
  copy->cseq->number = osip_strdup(std::to_string(next).c_str());
  // Credentials of the earlier request are removed; the copy carries none until a caller adds
  // them.
  osip_list_special_free(&copy->authorizations, (void (*)(void*))osip_authorization_free);
  osip_list_special_free(&copy->proxy_authorizations, (void (*)(void*))osip_proxy_authorization_free);
  request_refresh_via(copy);
  *out = copy;
  return OSIP_SUCCESS;
}

}  // namespace exosip
