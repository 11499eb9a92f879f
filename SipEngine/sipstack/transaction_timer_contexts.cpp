#include "SipEngine/sipstack/transaction_timer_contexts.h"

#include <cstdlib>
#include <cstring>

#include <osipparser2/osip_port.h>

namespace sipstack {
namespace {

constexpr int kInactive = -1;
constexpr int kDefaultSipPort = 5060;

// libosip2 keeps the expiry instant in the "start" field; tv_sec -1 means not running.
void timer_start(struct timeval* expiry, int length_ms) {
  osip_gettimeofday(expiry, nullptr);
  add_gettimeofday(expiry, length_ms);
}

void timer_stop(struct timeval* expiry) {
  expiry->tv_sec = -1;
  expiry->tv_usec = 0;
}

// 1 reliable, 0 unreliable, or a negative code when the message has no usable top Via.
int transport_is_reliable(osip_message_t* message) {
  osip_via_t* via = nullptr;
  const int found = osip_message_get_via(message, 0, &via);
  if (found < 0 || via == nullptr) return found < 0 ? found : OSIP_SYNTAXERROR;
  const char* protocol = via_get_protocol(via);
  if (protocol == nullptr) return OSIP_SYNTAXERROR;
  return osip_strcasecmp(protocol, "TCP") == 0 || osip_strcasecmp(protocol, "TLS") == 0 ||
         osip_strcasecmp(protocol, "SCTP") == 0;
}

int port_or_default(const char* port) { return port != nullptr ? osip_atoi(port) : kDefaultSipPort; }

// The first hop: a loose-routing first Route, else the request URI's maddr or host.
void initial_destination(osip_message_t* request, char** host, int* port) {
  osip_route_t* route = nullptr;
  osip_message_get_route(request, 0, &route);
  if (route != nullptr && route->url != nullptr) {
    osip_uri_param_t* lr = nullptr;
    osip_uri_uparam_get_byname(route->url, const_cast<char*>("lr"), &lr);
    if (lr != nullptr && route->url->host != nullptr) {
      *host = osip_strdup(route->url->host);
      *port = port_or_default(route->url->port);
      return;
    }
  }
  osip_uri_t* uri = request->req_uri;
  if (uri == nullptr) return;
  osip_uri_param_t* maddr = nullptr;
  osip_uri_uparam_get_byname(uri, const_cast<char*>("maddr"), &maddr);
  const char* target = (maddr != nullptr && maddr->gvalue != nullptr) ? maddr->gvalue : uri->host;
  *host = osip_strdup(target);
  *port = port_or_default(uri->port);
}

template <typename Context>
int allocate(Context** context, const char* trace_text) {
  osip_trace(__FILE__, __LINE__, OSIP_INFO2, nullptr, "%s", trace_text);
  *context = static_cast<Context*>(osip_malloc(sizeof(Context)));
  if (*context == nullptr) return OSIP_NOMEM;
  std::memset(*context, 0, sizeof(Context));
  return OSIP_SUCCESS;
}

template <typename Context>
int release_on_error(Context** context, int code) {
  osip_free(*context);
  *context = nullptr;
  return code;
}

}  // namespace
}  // namespace sipstack

using namespace sipstack;

extern "C" {

int __osip_ict_init(osip_ict_t** ict, osip_t*, osip_message_t* invite) {
  const int reliable = transport_is_reliable(invite);
  if (reliable < 0) return reliable;
  const int allocated = allocate(ict, "allocating ICT context\n");
  if (allocated != OSIP_SUCCESS) return allocated;
  osip_ict_t* context = *ict;
  context->timer_a_length = kTimerT1;
  context->timer_b_length = kTransactionTimeout;
  context->timer_d_length = reliable ? 0 : kTransactionTimeout;
  timer_start(&context->timer_a_start, context->timer_a_length);
  timer_start(&context->timer_b_start, context->timer_b_length);
  timer_stop(&context->timer_d_start);
  initial_destination(invite, &context->destination, &context->port);
  if (context->destination == nullptr) return release_on_error(ict, OSIP_SYNTAXERROR);
  return OSIP_SUCCESS;
}

int __osip_nict_init(osip_nict_t** nict, osip_t*, osip_message_t* request) {
  const int reliable = transport_is_reliable(request);
  if (reliable < 0) return reliable;
  const int allocated = allocate(nict, "allocating NICT context\n");
  if (allocated != OSIP_SUCCESS) return allocated;
  osip_nict_t* context = *nict;
  context->timer_e_length = kTimerT1;
  context->timer_f_length = kTransactionTimeout;
  context->timer_k_length = reliable ? 0 : kTimerT4;
  timer_stop(&context->timer_e_start);
  timer_start(&context->timer_f_start, context->timer_f_length);
  timer_stop(&context->timer_k_start);
  initial_destination(request, &context->destination, &context->port);
  if (context->destination == nullptr) return release_on_error(nict, OSIP_SYNTAXERROR);
  return OSIP_SUCCESS;
}

int __osip_ist_init(osip_ist_t** ist, osip_t*, osip_message_t* invite) {
  const int reliable = transport_is_reliable(invite);
  if (reliable < 0) return reliable;
  const int allocated = allocate(ist, "allocating IST context\n");
  if (allocated != OSIP_SUCCESS) return allocated;
  osip_ist_t* context = *ist;
  context->timer_g_length = reliable ? kInactive : kTimerT1;
  context->timer_h_length = kTransactionTimeout;
  context->timer_i_length = reliable ? 0 : kTimerT4;
  timer_stop(&context->timer_g_start);
  timer_stop(&context->timer_h_start);
  timer_stop(&context->timer_i_start);
  return OSIP_SUCCESS;
}

int __osip_nist_init(osip_nist_t** nist, osip_t*, osip_message_t* request) {
  const int reliable = transport_is_reliable(request);
  if (reliable < 0) return reliable;
  const int allocated = allocate(nist, "allocating NIST context\n");
  if (allocated != OSIP_SUCCESS) return allocated;
  (*nist)->timer_j_length = reliable ? 0 : kTransactionTimeout;
  timer_stop(&(*nist)->timer_j_start);
  return OSIP_SUCCESS;
}

int __osip_ict_free(osip_ict_t* ict) {
  if (ict == nullptr) return OSIP_SUCCESS;
  osip_free(ict->destination);
  osip_free(ict);
  return OSIP_SUCCESS;
}

int __osip_nict_free(osip_nict_t* nict) {
  if (nict == nullptr) return OSIP_SUCCESS;
  osip_free(nict->destination);
  osip_free(nict);
  return OSIP_SUCCESS;
}

int __osip_ist_free(osip_ist_t* ist) {
  osip_free(ist);
  return OSIP_SUCCESS;
}

int __osip_nist_free(osip_nist_t* nist) {
  osip_free(nist);
  return OSIP_SUCCESS;
}

int osip_ict_set_destination(osip_ict_t* ict, char* destination, int port) {
  if (ict == nullptr) return OSIP_BADPARAMETER;
  osip_free(ict->destination);
  ict->destination = destination;
  ict->port = port;
  return OSIP_SUCCESS;
}

int osip_nict_set_destination(osip_nict_t* nict, char* destination, int port) {
  if (nict == nullptr) return OSIP_BADPARAMETER;
  osip_free(nict->destination);
  nict->destination = destination;
  nict->port = port;
  return OSIP_SUCCESS;
}

#define TIMER_CHECK(kind, letter, expiry_field, condition, event)                           \
  osip_event_t* __osip_##kind##_need_timer_##letter##_event(osip_##kind##_t* context,      \
                                                            state_t state, int id) {        \
    return __osip_transaction_need_timer_x_event(context, &context->expiry_field, condition, \
                                                 id, event);                                \
  }

TIMER_CHECK(ict, a, timer_a_start, state == ICT_CALLING, TIMEOUT_A)
TIMER_CHECK(ict, b, timer_b_start, state == ICT_CALLING, TIMEOUT_B)
TIMER_CHECK(ict, d, timer_d_start, state == ICT_COMPLETED, TIMEOUT_D)
TIMER_CHECK(ist, g, timer_g_start, state == IST_COMPLETED, TIMEOUT_G)
TIMER_CHECK(ist, h, timer_h_start, state == IST_COMPLETED, TIMEOUT_H)
TIMER_CHECK(ist, i, timer_i_start, state == IST_CONFIRMED, TIMEOUT_I)
TIMER_CHECK(nict, e, timer_e_start, state == NICT_TRYING || state == NICT_PROCEEDING, TIMEOUT_E)
TIMER_CHECK(nict, f, timer_f_start, state == NICT_TRYING || state == NICT_PROCEEDING, TIMEOUT_F)
TIMER_CHECK(nict, k, timer_k_start, state == NICT_COMPLETED, TIMEOUT_K)
TIMER_CHECK(nist, j, timer_j_start, state == NIST_COMPLETED, TIMEOUT_J)

#undef TIMER_CHECK

}  // extern "C"
