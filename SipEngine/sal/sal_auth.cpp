// Finding the op of a stack event, and the authentication plumbing shared by every kind of op.
#include <cstring>

#include <eXosip2/eXosip.h>

#include "SipEngine/sal/engine_log.h"
#include "SipEngine/sal/sal.h"
#include "SipEngine/sal/sal_events.h"
#include "SipEngine/sal/sal_pump.h"

namespace {

// Linear search that returns the first op accepted by match, or null for an empty list or no hit.
// The list keeps ownership.
template <typename Match>
SalOp* find_op(const bctbx_list_t* list, Match match) {
  for (const bctbx_list_t* it = list; it; it = it->next) {
    auto* op = static_cast<SalOp*>(it->data);
    if (match(op)) return op;
  }
  return nullptr;
}

// Number and host must both agree, and a part that is absent on both sides counts as equal. A null
// id matches nothing, so an op without a call-id is passed over.
bool same_call_id(const osip_call_id_t* a, const osip_call_id_t* b) {
  auto same = [](const char* x, const char* y) {
    return (!x && !y) || (x && y && std::strcmp(x, y) == 0);
  };
  return a && b && same(a->number, b->number) && same(a->host, b->host);
}

// The realm of a challenge or credentials header, without its quotes.
char* unquoted_realm(const char* realm) {
  if (!realm || !realm[0]) return nullptr;
  char* copy = osip_strdup(realm);
  if (copy[0] == '"') osip_dequote(copy);
  // A realm of just two quotes is empty once they are removed and is reported as null, like a
  // missing one.
  if (copy[0]) return copy;
  osip_free(copy);
  return nullptr;
}

// The WWW-Authenticate realm of a 401 is preferred, and the Proxy-Authenticate realm of a 407 is
// the fallback. The result is a heap copy for the caller to free.
char* challenge_realm(osip_message_t* answer) {
  osip_www_authenticate_t* www = nullptr;
  osip_proxy_authenticate_t* proxy = nullptr;
  osip_message_get_www_authenticate(answer, 0, &www);
  if (www && www->realm) return unquoted_realm(www->realm);
  osip_message_get_proxy_authenticate(answer, 0, &proxy);
  return proxy ? unquoted_realm(proxy->realm) : nullptr;
}

// Same order of preference as challenge_realm, but read from the credentials that our own request
// carried. This serves answers that hold no challenge, such as a 200 after a successful login.
char* credentials_realm(osip_message_t* request) {
  osip_authorization_t* authorization = nullptr;
  osip_proxy_authorization_t* proxy = nullptr;
  osip_message_get_authorization(request, 0, &authorization);
  if (authorization && authorization->realm) return unquoted_realm(authorization->realm);
  osip_message_get_proxy_authorization(request, 0, &proxy);
  return proxy ? unquoted_realm(proxy->realm) : nullptr;
}

char* from_user(osip_message_t* message) {
  osip_from_t* from = osip_message_get_from(message);
  return (from && from->url && from->url->username) ? osip_strdup(from->url->username) : nullptr;
}

// Realm and user name of an event: the answer's challenge, else the request's credentials.
bool auth_data(const eXosip_event* event, char** realm, char** username) {
  *realm = event->response ? challenge_realm(event->response) : nullptr;
  // A response repeats the From header of its request, so the user name can be read from the
  // answer itself.
  if (*realm) {
    *username = from_user(event->response);
  } else if (event->request) {
    *realm = credentials_realm(event->request);
    *username = *realm ? from_user(event->request) : nullptr;
  }
  // Both values are handed out or neither is: if one is missing the other is freed and both become
  // null, so callers have nothing to release after false.
  if (*realm && *username) return true;
  osip_free(*realm);
  osip_free(*username);
  *realm = *username = nullptr;
  return false;
}

}  // namespace

// The ids are tried in the order call, registration, subscription, and the first positive one
// decides which list is searched. With cid 3 and rid 0, for example, only the calls are looked at,
// and a miss there does not fall through to the other lists.
SalOp* sal_op_find_for_event(SalContext* context, const eXosip_event* event) {
  if (event->cid > 0)
    return find_op(context->calls, [event](SalOp* op) { return op->cid == event->cid; });
  if (event->rid > 0)
    return find_op(context->registrations, [event](SalOp* op) { return op->rid == event->rid; });
  if (event->sid > 0) {
    SalOp* op = find_op(context->out_subscriptions, [event](SalOp* op) { return op->sid == event->sid; });
    if (!op) engine_message("No op for sid %i", event->sid);
    return op;
  }
  // Requests outside calls, registrations and subscriptions have no such id, so the call-id of the
  // answer is compared with the one stored in the op. Without an answer there is nothing to
  // compare.
  if (!event->response) return nullptr;
  osip_call_id_t* call_id = osip_message_get_call_id(event->response);
  if (!call_id) {
    engine_error("There is no call-id in this response !");
    return nullptr;
  }
  return find_op(context->other_requests,
                 [call_id](SalOp* op) { return same_call_id(op->call_id, call_id); });
}

// Returns 0 with two heap copies that the caller frees, or -1. When no event is parked, the output
// pointers are left untouched.
int sal_op_get_auth_request(const SalOp* op, char** realm, char** username) {
  if (!op->pending_auth) return -1;
  return auth_data(op->pending_auth, realm, username) ? 0 : -1;
}

// Parks the challenge event in the op, so that sal_op_authenticate can resume the request once
// credentials arrive. From then on the op holds the event.
void sal_process_authentication(SalContext* context, eXosip_event* event) {
  SalOp* op = sal_op_find_for_event(context, event);
  if (!op) {
    engine_warning("No operation associated with this authentication !");
    return;
  }
  char* realm = nullptr;
  char* username = nullptr;
  if (!auth_data(event, &realm, &username)) return;
  // An older parked challenge is released first, since overwriting the pointer would leak it. The
  // same event coming in again must be kept.
  if (op->pending_auth != event) sal_op_release_parked_event(op);
  op->pending_auth = event;
  // A second challenge replaces the first; the op waits once for credentials.
  if (!bctbx_list_find(context->pending_auths, op))
    context->pending_auths = bctbx_list_append(context->pending_auths, op);
  // The op is parked and listed before this call, so the callback may supply credentials at once
  // through sal_op_authenticate. The strings are freed right after it and must be copied to be
  // kept.
  context->callbacks.auth_requested(op, realm, username);
  osip_free(realm);
  osip_free(username);
}

// The event that the context is currently dispatching is not freed here, because it is still in
// use further up the call stack; the op merely forgets it. Calling this with nothing parked does
// no harm.
void sal_op_release_parked_event(SalOp* op) {
  if (op->pending_auth && op->pending_auth != op->context->dispatching) eXosip_event_free(op->pending_auth);
  op->pending_auth = nullptr;
}

// True while a listed op holds this event for later credentials; the event must not be freed in
// that time.
bool sal_event_is_parked(const SalContext* context, const eXosip_event* event) {
  return find_op(context->pending_auths, [event](SalOp* op) { return op->pending_auth == event; });
}

// Hands the credentials to the stack, lets it repeat the challenged request, then drops the parked
// event. Returns -1 when no challenge is waiting; 0 means the retry was attempted, not that the
// server accepted it.
int sal_op_authenticate(SalOp* op, const SalCredentials* credentials) {
  if (!op->pending_auth) return -1;
  // An empty or missing userid falls back to the user name, which is the usual case where both are
  // the same.
  const char* userid =
      (credentials->userid && credentials->userid[0]) ? credentials->userid : credentials->username;
  engine_message("Authentication info for %s %s added to eXosip", credentials->username,
                 credentials->realm);
  eXosip_add_authentication_info(credentials->username, userid, credentials->password, nullptr,
                                 credentials->realm);
  eXosip_lock();
  // The default action for a 401 or 407 sends the request again with credentials, and it needs the
  // original event to know which request that is. The event can therefore be released only
  // afterwards.
  eXosip_default_action(op->pending_auth);
  eXosip_unlock();
  engine_message("eXosip_default_action() done");
  eXosip_clear_authentication_info();
  sal_op_release_parked_event(op);
  op->context->pending_auths = bctbx_list_remove(op->context->pending_auths, op);
  return 0;
}

// Reports the realm and user name that were accepted. They usually come from the request's
// credentials, as a successful answer carries no challenge; without them no callback is made.
void sal_check_auth_works(SalContext* context, eXosip_event* event) {
  SalOp* op = sal_op_find_for_event(context, event);
  if (!op) {
    engine_warning("No operation associated with this authentication_ok!");
    return;
  }
  char* realm = nullptr;
  char* username = nullptr;
  if (!auth_data(event, &realm, &username)) return;
  context->callbacks.auth_works(op, realm, username);
  osip_free(realm);
  osip_free(username);
}
