// The signalling context: its set-up, options and listening transports.
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdio>
#include <initializer_list>
#include <cstring>
#include <mutex>

#include <eXosip2/eXosip.h>
#include <eXosip2/eXtl.h>

#include "SipEngine/sal/engine_log.h"
#include "SipEngine/sal/sal.h"
#include "SipEngine/sal/sal_pump.h"

namespace {

// Owns the start, configuration and end of the process-wide eXosip stack. live_context marks the
// stack as taken: sal_context_new claims it and sal_context_destroy gives it back. Most setters
// only record a value in the context, and sal_context_listen turns the recorded values into stack
// options just before it opens a transport. A few, such as those for the user agent and the
// masqueraded contact, go straight to the stack. sal_context_reset_stack restarts the stack under
// the same context, after which the transports must be opened again.
std::atomic<bool> live_context{false};

void replace_text(char** field, const char* value) {
  osip_free(*field);
  *field = value ? osip_strdup(value) : nullptr;
}

// An entry the core left empty only logs, so that an event never calls through a null pointer.
template <typename... Args>
void fill_unimplemented(void (*&entry)(Args...)) {
  // Args comes from the type of the entry, so the logging function has exactly that entry's
  // signature. The plus sign turns the lambda into a plain function pointer.
  if (!entry) entry = +[](Args...) { engine_warning("Unimplemented SAL callback"); };
}

// The stack takes options by address; the parameter lives for the length of the call. Use it only
// for options whose value is an int.
void set_int_option(int option, int value) { eXosip_set_option(option, &value); }

// Null becomes an empty string, and text beyond 1023 characters is cut. The array size is part of
// the parameter type, so a field of another size does not compile.
void copy_setting(char (&field)[1024], const char* value) {
  std::snprintf(field, sizeof field, "%s", value ? value : "");
}

// The stack cannot open TLS in this build; handing it the settings is all a TLS listen does.
void hand_over_tls_settings(const SalTlsSettings& tls) {
  eXosip_tls_ctx_t ctx{};
  copy_setting(ctx.root_ca_cert, tls.root_ca_path);
  // The same two fields carry either the certificate and key themselves or the paths to them. The
  // key password is handed over only with paths.
  if (tls.use_credential_data) {
    copy_setting(ctx.client.cert, tls.client_cert_data);
    copy_setting(ctx.client.priv_key, tls.client_key_data);
  } else {
    copy_setting(ctx.client.priv_key_pw, tls.client_key_password);
    copy_setting(ctx.client.priv_key, tls.client_key_path);
    copy_setting(ctx.client.cert, tls.client_cert_path);
  }
  if (tls.client_cert_path || tls.root_ca_path || tls.client_key_password || tls.client_key_path)
    eXosip_set_tls_ctx(&ctx);
}

// Keep-alive option and protocol for a transport; -1 for a datagram transport with no option set.
int prepare_transport(const SalContext* context, int transport) {
  switch (transport) {
    case SalTransportTCP:
    case SalTransportTLS:
      // A stream transport gets -1 here in place of the UDP period. A later UDP listen puts the
      // stored period back.
      set_int_option(EXOSIP_OPT_UDP_KEEP_ALIVE, -1);
      hand_over_tls_settings(context->tls);
      return IPPROTO_TCP;
    case SalTransportUDP:
      set_int_option(EXOSIP_OPT_UDP_KEEP_ALIVE, context->keepalive_period);
      return IPPROTO_UDP;
    // SalTransportDTLS ends up here, as does any number outside the enumeration. The keep-alive
    // option keeps its earlier value.
    default:
      engine_warning("unexpected proto, using datagram");
      return IPPROTO_UDP;
  }
}

}  // namespace

SalContext* sal_context_new() {
  // The trace function is installed once per process, however many contexts come and go, and
  // before eXosip_init so that the start of the stack can be traced too.
  static std::once_flag trace_once;
  std::call_once(trace_once, [] { osip_trace_initialize_func(TRACE_LEVEL7, sal_osip_trace_func); });
  // The stack is process-wide: a second live context would take it from the first.
  if (live_context.exchange(true)) {
    engine_error("The SIP stack is already in use by another engine.");
    return nullptr;
  }
  if (eXosip_init() != 0) {
    engine_error("Could not initialise the SIP stack.");
    // Gives the claim back, so that a later attempt can succeed.
    live_context = false;
    return nullptr;
  }
  return new SalContext();
}

// Null is accepted. Only the list nodes are freed, not the ops in them, and an op still alive
// would keep a dangling context pointer.
void sal_context_destroy(SalContext* context) {
  if (!context) return;
  eXosip_quit();
  // The claim is released only after the stack has shut down; otherwise a new context could start
  // it while it is still closing.
  live_context = false;
  SalTlsSettings& tls = context->tls;
  for (char** text : {&tls.root_ca_path, &tls.client_key_password, &tls.client_key_path,
                      &tls.client_cert_path, &tls.client_cert_data, &tls.client_key_data})
    replace_text(text, nullptr);
  for (bctbx_list_t** list : {&context->calls, &context->registrations, &context->out_subscriptions,
                              &context->in_subscriptions, &context->pending_auths,
                              &context->other_requests})
    *list = bctbx_list_free(*list);
  delete context;
}

void sal_context_set_callbacks(SalContext* context, const SalCallbacks* callbacks) {
  SalCallbacks& table = context->callbacks;
  // The table is copied, so the caller's may go away afterwards. Until this runs every entry is
  // null, so it must come before the first event is processed.
  table = *callbacks;
  // ack_received, picture_update_requested, transfer_requested and subscription_closed stay
  // empty: the pump tests them before calling.
  fill_unimplemented(table.call_received);
  fill_unimplemented(table.call_ringing);
  fill_unimplemented(table.call_accepted);
  fill_unimplemented(table.reinvite_received);
  fill_unimplemented(table.call_terminated);
  fill_unimplemented(table.call_failed);
  fill_unimplemented(table.auth_requested);
  fill_unimplemented(table.auth_works);
  fill_unimplemented(table.registration_ok);
  fill_unimplemented(table.registration_failed);
  fill_unimplemented(table.info_dtmf_received);
  fill_unimplemented(table.message_received);
  fill_unimplemented(table.notify_received);
  fill_unimplemented(table.presence_notified);
  fill_unimplemented(table.subscription_requested);
  fill_unimplemented(table.wakeup_received);
  fill_unimplemented(table.ping_answered);
  fill_unimplemented(table.message_state);
}

void sal_context_set_user_data(SalContext* context, CallCore* core) { context->user_data = core; }

CallCore* sal_context_get_user_data(const SalContext* context) { return context->user_data; }

void sal_context_set_keepalive(SalContext* context, int period_ms) {
  // Kept as well as applied, because a TCP or TLS listen overwrites the stack's option and the
  // next UDP listen needs the period again.
  context->keepalive_period = period_ms;
  set_int_option(EXOSIP_OPT_UDP_KEEP_ALIVE, period_ms);
}

void sal_context_set_one_matching_codec(SalContext* context, bool enabled) {
  context->one_matching_codec = enabled;
}

// This and the other TLS setters keep their own copy of the text, and null removes it. The stack
// sees a change only at the next TCP or TLS listen.
void sal_context_set_root_ca(SalContext* context, const char* path) {
  replace_text(&context->tls.root_ca_path, path);
}

void sal_context_set_client_key_password(SalContext* context, const char* password) {
  replace_text(&context->tls.client_key_password, password);
}

void sal_context_set_client_key_path(SalContext* context, const char* path) {
  replace_text(&context->tls.client_key_path, path);
}

void sal_context_set_client_cert_path(SalContext* context, const char* path) {
  replace_text(&context->tls.client_cert_path, path);
}

void sal_context_use_credential_data(SalContext* context, bool enabled) {
  context->tls.use_credential_data = enabled;
}

void sal_context_set_client_cert_data(SalContext* context, const char* data) {
  replace_text(&context->tls.client_cert_data, data);
}

void sal_context_set_client_key_data(SalContext* context, const char* data) {
  replace_text(&context->tls.client_key_data, data);
}

// The address must not be null. The options are set before the transport is opened.
int sal_context_listen(SalContext* context, const char* address, int port, int transport, bool secure) {
  int protocol = prepare_transport(context, transport);
  set_int_option(EXOSIP_OPT_USE_RPORT, context->use_rport ? 1 : 0);
  // The option is phrased as a refusal, so the flag is inverted: send_101 true gives 0.
  set_int_option(EXOSIP_OPT_DONT_SEND_101, context->send_101 ? 0 : 1);
  bool ipv6 = std::strchr(address, ':') != nullptr;
  eXosip_enable_ipv6(ipv6 ? 1 : 0);
  if (protocol == IPPROTO_UDP && secure) {
    engine_fatal("SIP over DTLS is not supported yet.");
    return -1;
  }
  int result = eXosip_listen_addr(protocol, address, port, ipv6 ? AF_INET6 : AF_INET, secure ? 1 : 0);
  // Set whatever the result, so a reset after a failed listen still restarts the stack. The DTLS
  // refusal above returns before this point.
  context->listening = true;
  return result;
}

int sal_context_reset_stack(SalContext* context) {
  // With no listen attempted yet there is nothing to restart.
  if (!context->listening) return 0;
  // Challenges parked before the reset name transactions of the old stack: nothing can retry them.
  for (bctbx_list_t* it = context->pending_auths; it; it = it->next)
    sal_op_release_parked_event(static_cast<SalOp*>(it->data));
  context->pending_auths = bctbx_list_free(context->pending_auths);
  eXosip_quit();
  eXosip_init();
  return 0;
}

void sal_context_masquerade_contact(SalContext* /*context*/, const char* address, int port) {
  // Applies to the UDP transport only.
  eXtl_udp.tl_masquerade_contact(address, port);
}

void sal_context_set_user_agent(SalContext* /*context*/, const char* user_agent) {
  eXosip_set_user_agent(user_agent);
}

int sal_context_udp_socket(SalContext* /*context*/) { return eXosip_get_socket(IPPROTO_UDP); }

int sal_context_stream_socket(SalContext* /*context*/) {
  engine_warning("Sorry, eXosip does not have eXosip_get_socket() method");
  return -1;
}

// The buffer holds a usable address of the family even when -1 is returned, so a caller may go on
// with the loopback address.
int sal_context_local_ip(int family, char* buffer, size_t size) {
  if (eXosip_guess_localip(family, buffer, static_cast<int>(size)) == 0) return 0;
  std::snprintf(buffer, size, "%s", family == AF_INET6 ? "::1" : "127.0.0.1");
  engine_error("Could not find default routable ip address !");
  return -1;
}

void sal_context_set_route_probe(const char* ipv4, const char* ipv6) { eXosip_set_route_probe(ipv4, ipv6); }

void sal_context_route_probe(int family, char* buffer, size_t size) {
  eXosip_get_route_probe(family, buffer, static_cast<int>(size));
}

// The caller gets its own list nodes, so it can walk them while the context's list changes. The
// ops themselves are shared.
bctbx_list_t* sal_context_pending_auths(const SalContext* context) {
  return bctbx_list_copy(context->pending_auths);
}

// The names are constants that must not be freed. An unknown number gives null, so check the
// result before using it as text.
const char* sal_transport_name(int transport) {
  switch (transport) {
    case SalTransportUDP: return "udp";
    case SalTransportTCP: return "tcp";
    case SalTransportTLS: return "tls";
    case SalTransportDTLS: return "dtls";
    default:
      engine_error("Unexpected transport [%i]", transport);
      return nullptr;
  }
}

// Tries each transport number from 0 to 3 and ignores case, so "TLS" gives SalTransportTLS. Null
// or an unknown name gives UDP. A new transport must keep the numbers contiguous and have a name
// in sal_transport_name, or the comparison would get a null.
SalTransport sal_transport_from_name(const char* name) {
  for (int transport = SalTransportUDP; transport <= SalTransportDTLS; ++transport)
    if (name && strcasecmp(name, sal_transport_name(transport)) == 0)
      return static_cast<SalTransport>(transport);
  engine_warning("Unknown transport type[%s], returning UDP", name ? name : "");
  return SalTransportUDP;
}
