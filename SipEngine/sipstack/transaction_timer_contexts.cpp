/*
 * Supplies libosip2 with the contexts of its four transaction kinds. Each init reads the transport
 * from the top Via of the first message, derives timer lengths from it, and either starts each
 * timer or marks it as not running. The client kinds, ICT and NICT, also work out the first hop
 * and own that host text until it is replaced or the context is freed. The timer checks at the end
 * pair each expiry with the states in which it counts and let libosip2 build the timeout event.
 */
#include "SipEngine/sipstack/transaction_timer_contexts.h"

#include <cstdlib>
#include <cstring>

#include <osipparser2/osip_port.h>

namespace sipstack {
namespace {

// Marks the length of a timer that is not used. A length of 0 is different: such a timer is due as
// soon as it is started.
constexpr int kInactive = -1;
constexpr int kDefaultSipPort = 5060;

// libosip2 keeps the expiry instant in the "start" field; tv_sec -1 means not running.
void timer_start(struct timeval* expiry, int length_ms) {
  // The field holds an absolute time, not a duration: 500 ms started at 10.7 s is stored as 11.2
  // s.
  osip_gettimeofday(expiry, nullptr);
  add_gettimeofday(expiry, length_ms);
}

// Zeroed memory does not mean stopped: tv_sec 0 would read as a moment long past. Each init must
// therefore start or stop every timer of its context.
void timer_stop(struct timeval* expiry) {
  expiry->tv_sec = -1;
  expiry->tv_usec = 0;
}

// 1 reliable, 0 unreliable, or a negative code when the message has no usable top Via.
int transport_is_reliable(osip_message_t* message) {
  osip_via_t* via = nullptr;
  const int found = osip_message_get_via(message, 0, &via);
  // A negative code from libosip2 is passed on as it is; a lookup that succeeds but yields no Via
  // becomes a syntax error.
  if (found < 0 || via == nullptr) return found < 0 ? found : OSIP_SYNTAXERROR;
  const char* protocol = via_get_protocol(via);
  if (protocol == nullptr) return OSIP_SYNTAXERROR;
  // Case is ignored, and any other protocol, UDP included, counts as unreliable.
  return osip_strcasecmp(protocol, "TCP") == 0 || osip_strcasecmp(protocol, "TLS") == 0 ||
         osip_strcasecmp(protocol, "SCTP") == 0;
}

int port_or_default(const char* port) { return port != nullptr ? osip_atoi(port) : kDefaultSipPort; }

// The first hop: a loose-routing first Route, else the request URI's maddr or host.
void initial_destination(osip_message_t* request, char** host, int* port) {
  osip_route_t* route = nullptr;
  osip_message_get_route(request, 0, &route);
  // A first Route without lr is a strict router. The request URI then already names the next hop,
  // so the code falls through to it.
  if (route != nullptr && route->url != nullptr) {
    osip_uri_param_t* lr = nullptr;
    // The cast is needed because libosip2 declares the name as non-const.
    osip_uri_uparam_get_byname(route->url, const_cast<char*>("lr"), &lr);
    if (lr != nullptr && route->url->host != nullptr) {
      *host = osip_strdup(route->url->host);
      *port = port_or_default(route->url->port);
      return;
    }
  }
  osip_uri_t* uri = request->req_uri;
  // The host stays null here, which client_context_add_destination turns into an error.
  if (uri == nullptr) return;
  osip_uri_param_t* maddr = nullptr;
  osip_uri_uparam_get_byname(uri, const_cast<char*>("maddr"), &maddr);
  // maddr replaces only the host; the port still comes from the URI itself. With maddr and port
  // 5070 present, the request goes to the maddr host at 5070.
  const char* target = (maddr != nullptr && maddr->gvalue != nullptr) ? maddr->gvalue : uri->host;
  *host = osip_strdup(target);
  *port = port_or_default(uri->port);
}

// Checks the first message's top Via and allocates a cleared context.
template <typename Context>
int context_new(Context** context, osip_message_t* message, const char* trace_text, bool* reliable) {
  // Checked before allocating, so a message without a usable Via leaves nothing to free and
  // *context unwritten.
  const int transport = transport_is_reliable(message);
  if (transport < 0) return transport;
  *reliable = transport == 1;
  osip_trace(__FILE__, __LINE__, OSIP_INFO2, nullptr, "%s", trace_text);
  *context = static_cast<Context*>(osip_malloc(sizeof(Context)));
  if (*context == nullptr) return OSIP_NOMEM;
  // Clearing leaves the destination null, and client_context_add_destination relies on that to see
  // whether a host was found.
  std::memset(*context, 0, sizeof(Context));
  return OSIP_SUCCESS;
}

// Completes a client init or undoes it: without a host the context is freed and the caller's
// pointer set to null. As it may free the context, it must be the last step of an init.
template <typename ClientContext>
int client_context_add_destination(ClientContext** context, osip_message_t* request) {
  initial_destination(request, &(*context)->destination, &(*context)->port);
  if ((*context)->destination != nullptr) return OSIP_SUCCESS;
  osip_free(*context);
  *context = nullptr;
  return OSIP_SYNTAXERROR;
}

template <typename ClientContext>
int client_context_free(ClientContext* context) {
  if (context == nullptr) return OSIP_SUCCESS;
  osip_free(context->destination);
  osip_free(context);
  return OSIP_SUCCESS;
}

// Takes ownership of destination, which must come from libosip2's allocator. The old text is freed
// first, so the pointer already held must not be passed in again. A null destination just clears
// it.
template <typename ClientContext>
int client_context_set_destination(ClientContext* context, char* destination, int port) {
  if (context == nullptr) return OSIP_BADPARAMETER;
  osip_free(context->destination);
  context->destination = destination;
  context->port = port;
  return OSIP_SUCCESS;
}

}  // namespace
}  // namespace sipstack

using namespace sipstack;

extern "C" {

int __osip_ict_init(osip_ict_t** ict, osip_t*, osip_message_t* invite) {
  bool reliable = false;
  const int created = context_new(ict, invite, "allocating ICT context\n", &reliable);
  if (created != OSIP_SUCCESS) return created;
  osip_ict_t* context = *ict;
  context->timer_a_length = kTimerT1;
  context->timer_b_length = kTransactionTimeout;
  // Timer D keeps the finished transaction around to absorb repeated responses. A reliable
  // transport does not repeat them, so there it is 0.
  context->timer_d_length = reliable ? 0 : kTransactionTimeout;
  // Timers A and B count from the creation of the transaction, while D only gets its length here.
  timer_start(&context->timer_a_start, context->timer_a_length);
  timer_start(&context->timer_b_start, context->timer_b_length);
  timer_stop(&context->timer_d_start);
  return client_context_add_destination(ict, invite);
}

int __osip_nict_init(osip_nict_t** nict, osip_t*, osip_message_t* request) {
  bool reliable = false;
  const int created = context_new(nict, request, "allocating NICT context\n", &reliable);
  if (created != OSIP_SUCCESS) return created;
  osip_nict_t* context = *nict;
  context->timer_e_length = kTimerT1;
  context->timer_f_length = kTransactionTimeout;
  // Timer K absorbs late repeats of the response, which only an unreliable transport can bring.
  context->timer_k_length = reliable ? 0 : kTimerT4;
  // Of the three timers only F, the limit for the whole transaction, runs from the start; E has
  // its length ready but is not yet running.
  timer_stop(&context->timer_e_start);
  timer_start(&context->timer_f_start, context->timer_f_length);
  timer_stop(&context->timer_k_start);
  return client_context_add_destination(nict, request);
}

int __osip_ist_init(osip_ist_t** ist, osip_t*, osip_message_t* invite) {
  bool reliable = false;
  const int created = context_new(ist, invite, "allocating IST context\n", &reliable);
  if (created != OSIP_SUCCESS) return created;
  osip_ist_t* context = *ist;
  // Timer G repeats the final response until it is acknowledged. A reliable transport delivers it
  // without repeats, hence the inactive length.
  context->timer_g_length = reliable ? kInactive : kTimerT1;
  context->timer_h_length = kTransactionTimeout;
  context->timer_i_length = reliable ? 0 : kTimerT4;
  // All three timers belong to the time after a final response, so none runs at creation.
  timer_stop(&context->timer_g_start);
  timer_stop(&context->timer_h_start);
  timer_stop(&context->timer_i_start);
  return OSIP_SUCCESS;
}

int __osip_nist_init(osip_nist_t** nist, osip_t*, osip_message_t* request) {
  bool reliable = false;
  const int created = context_new(nist, request, "allocating NIST context\n", &reliable);
  if (created != OSIP_SUCCESS) return created;
  (*nist)->timer_j_length = reliable ? 0 : kTransactionTimeout;
  timer_stop(&(*nist)->timer_j_start);
  return OSIP_SUCCESS;
}

int __osip_ict_free(osip_ict_t* ict) { return client_context_free(ict); }
int __osip_nict_free(osip_nict_t* nict) { return client_context_free(nict); }

// Server contexts get no destination here, so the structure is all there is to release.
int __osip_ist_free(osip_ist_t* ist) {
  osip_free(ist);
  return OSIP_SUCCESS;
}

int __osip_nist_free(osip_nist_t* nist) {
  osip_free(nist);
  return OSIP_SUCCESS;
}

int osip_ict_set_destination(osip_ict_t* ict, char* destination, int port) {
  return client_context_set_destination(ict, destination, port);
}

int osip_nict_set_destination(osip_nict_t* nict, char* destination, int port) {
  return client_context_set_destination(nict, destination, port);
}

// Defines one check function per timer. The condition is pasted into the body, so it can use the
// parameter state. The ict and a line yields __osip_ict_need_timer_a_event, which can produce
// TIMEOUT_A only in ICT_CALLING.
#define TIMER_CHECK(kind, letter, expiry_field, condition, event)                           \
  osip_event_t* __osip_##kind##_need_timer_##letter##_event(osip_##kind##_t* context,      \
                                                            state_t state, int id) {        \
    return __osip_transaction_need_timer_x_event(context, &context->expiry_field, condition, \
                                                 id, event);                                \
  }

// The state guards matter because an expiry may still be set after the transaction has moved on: a
// past timer A gives no event once ICT_CALLING is left. Timers E and F count in two states, since
// a provisional response does not end the wait.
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
