#pragma once
// The signalling layer: the only code of the engine that calls the SIP stack.
//
// Calling sequence: sal_context_new, sal_context_set_callbacks, sal_context_set_user_data, the
// option setters and sal_context_set_keepalive, then sal_context_listen per transport and
// sal_context_set_user_agent; sal_context_process_events from every core iteration;
// sal_context_reset_stack before listening again after a network change; sal_context_destroy last,
// after every op has been disposed of.
//
// Everything here runs on the main run loop. The stack's worker thread only queues events.
#include <cstdarg>
#include <cstddef>
#include <string>

#include <bctoolbox/list.h>
#include <osipparser2/osip_message.h>
#include <osipparser2/sdp_message.h>

struct eXosip_event;
struct MediaDescription;  // SDP record, SipEngine/sal/media_description.h
struct CallCore;

// ---- Shared enumerations -----------------------------------------------------------------------

enum SalTransport { SalTransportUDP = 0, SalTransportTCP = 1, SalTransportTLS = 2, SalTransportDTLS = 3 };

// This layer never produces 1.
enum SalError { SalErrorNoResponse = 0, SalErrorFailure = 2, SalErrorUnknown = 3 };

enum SalReason {
  SalReasonDeclined = 0,
  SalReasonBusy = 1,
  SalReasonRedirect = 2,
  SalReasonTemporarilyUnavailable = 3,
  SalReasonNotFound = 4,
  SalReasonDoNotDisturb = 5,
  SalReasonMedia = 6,
  SalReasonForbidden = 7,
  SalReasonUnknown = 8,
};

// Own and friends' presence; 9 (alternative service) is passed down unchanged and read back as 8.
enum PresenceStatus {
  PresenceOffline = 0,
  PresenceOnline = 1,
  PresenceBusy = 2,
  PresenceBeRightBack = 3,
  PresenceAway = 4,
  PresenceOnThePhone = 5,
  PresenceOutToLunch = 6,
  PresenceDoNotDisturb = 7,
  PresenceMoved = 8,
  PresenceAltService = 9,
};

enum MessageState { MessageDelivered = 0, MessageAccepted = 1, MessageFailed = 2 };

// ---- Addresses ---------------------------------------------------------------------------------

// An address is the stack's From-header value: display name, URI, header parameters. The core's
// SIPAddress is the same value.
using SalAddress = osip_from_t;
using SIPAddress = SalAddress;

SalAddress* sal_address_new(const char* text);  // none when the text does not parse
SalAddress* sal_address_clone(const SalAddress* address);
void sal_address_destroy(SalAddress* address);
char* sal_address_as_string(const SalAddress* address);  // caller frees with osip_free
char* sal_address_uri_as_string(const SalAddress* address);
void sal_address_clean(SalAddress* address);  // drops header and URI parameters
const char* sal_address_get_display_name(const SalAddress* address);
const char* sal_address_get_username(const SalAddress* address);
const char* sal_address_get_domain(const SalAddress* address);
int sal_address_get_port(const SalAddress* address);  // 5060 when absent
void sal_address_set_display_name(SalAddress* address, const char* name);
void sal_address_set_username(SalAddress* address, const char* user);
void sal_address_set_domain(SalAddress* address, const char* domain);
void sal_address_set_port(SalAddress* address, int port);  // 5060 removes it
void sal_address_set_param(SalAddress* address, const char* name, const char* value);

const char* sal_transport_name(int transport);
SalTransport sal_transport_from_name(const char* name);

// ---- Credentials -------------------------------------------------------------------------------

struct SalCredentials {
  const char* username = nullptr;
  const char* userid = nullptr;  // empty or none: the user name
  const char* password = nullptr;
  const char* realm = nullptr;
};

// ---- Operations ----------------------------------------------------------------------------------

struct SalOp;
struct SalContext;

using SalSdpHook = void (*)(SalOp* op, sdp_message_t* sdp);

struct SalSdpHooks {
  SalSdpHook decode = nullptr;  // on the SDP of a 180, 183 or 200 to our INVITE, once parsed
  SalSdpHook encode = nullptr;  // on each SDP we build, before it is attached
};

// One call, registration, subscription, probe or message. Texts are heap copies owned by the op.
struct SalOp {
  SalContext* context = nullptr;
  char* route = nullptr;
  char* contact = nullptr;
  char* from = nullptr;
  char* to = nullptr;
  char* origin = nullptr;
  char* remote_user_agent = nullptr;
  MediaDescription* local_media = nullptr;   // one reference held
  MediaDescription* remote_media = nullptr;  // one reference held
  void* user_pointer = nullptr;              // the SipCall or ProxyConfig this op serves
  int cid = -1;
  int did = -1;
  int tid = -1;
  int rid = -1;
  int sid = -1;
  int nid = -1;
  int expires = 0;
  MediaDescription* result_media = nullptr;
  sdp_message_t* sdp_answer = nullptr;
  eXosip_event* pending_auth = nullptr;  // the challenged event, kept until credentials come
  osip_call_id_t* call_id = nullptr;     // of an out-of-dialog request, to find its answer
  char* replaces = nullptr;
  char* referred_by = nullptr;
  bool supports_timer = false;
  bool offering = true;
  bool reinvite_pending = false;
  bool masquerade_via = false;
  bool auto_answer_asked = false;
  bool answer_hook_applied = false;
  SalSdpHooks sdp_hooks;
  bool delivery_report = false;
  char message_id[33] = {};
  // A proxy may pass two INFOs on out of order and the peer refuses the older one, so one INFO
  // at a time is on its way; digits typed meanwhile wait here in order.
  int dtmf_tid = -1;
  std::string queued_dtmf;
};

// ---- Callbacks into the core -------------------------------------------------------------------

// The 22 entries, in order. Empty entries become sal_unimplemented_callback, except
// ack_received, picture_update_requested, transfer_requested and subscription_closed.
struct SalCallbacks {
  void (*call_received)(SalOp* op, sdp_message_t* sdp);
  void (*call_ringing)(SalOp* op);
  void (*call_accepted)(SalOp* op);
  void (*ack_received)(SalOp* op);
  void (*reinvite_received)(SalOp* op, sdp_message_t* sdp);
  void (*call_terminated)(SalOp* op, const char* from);
  void (*call_failed)(SalOp* op, SalError error, SalReason reason, const char* details, int status);
  void (*auth_requested)(SalOp* op, const char* realm, const char* username);
  void (*auth_works)(SalOp* op, const char* realm, const char* username);
  void (*registration_ok)(SalOp* op, bool registered);
  void (*registration_failed)(SalOp* op, SalError error, SalReason reason, const char* details,
                              int status);
  void (*picture_update_requested)(SalOp* op);
  void (*info_dtmf_received)(SalOp* op, char dtmf);
  void (*transfer_requested)(SalContext* context, SalOp* op, const char* refer_to);
  void (*message_received)(SalContext* context, const char* from, const char* text);
  void (*notify_received)(SalOp* op, const char* from, const char* event);
  void (*presence_notified)(SalOp* op, bool terminated, PresenceStatus status, const char* note);
  void (*subscription_requested)(SalOp* op, const char* from);
  void (*subscription_closed)(SalOp* op, const char* from);
  void (*wakeup_received)(SalContext* context, const char* text);
  void (*ping_answered)(SalOp* op);
  void (*message_state)(SalContext* context, const char* to, const char* message_id,
                        MessageState state);
};

// ---- Context -----------------------------------------------------------------------------------

struct SalTlsSettings {
  char* root_ca_path = nullptr;
  char* client_key_password = nullptr;
  char* client_key_path = nullptr;
  char* client_cert_path = nullptr;
  bool use_credential_data = false;
  char* client_cert_data = nullptr;
  char* client_key_data = nullptr;
};

// One per engine, owned by the core. Lists hold references to ops, never copies.
struct SalContext {
  SalCallbacks callbacks{};
  bctbx_list_t* calls = nullptr;                   // ops holding an INVITE dialog
  bctbx_list_t* registrations = nullptr;
  bctbx_list_t* out_subscriptions = nullptr;
  bctbx_list_t* in_subscriptions = nullptr;
  bctbx_list_t* pending_auths = nullptr;           // ops waiting for credentials, each once
  bctbx_list_t* other_requests = nullptr;          // out-of-dialog MESSAGE and OPTIONS
  bool listening = false;
  bool timer_headers = false;
  int keepalive_period = 30;  // ms
  CallCore* user_data = nullptr;
  bool one_matching_codec = false;
  bool use_rport = false;
  bool send_101 = false;
  bool fix_contact = false;
  bool drop_old_contact = false;
  SalTlsSettings tls;
  // The event the pump is handling: a handler that releases it leaves the freeing to the pump.
  eXosip_event* dispatching = nullptr;
};

// None when the stack cannot start or another context already holds it.
SalContext* sal_context_new();
void sal_context_destroy(SalContext* context);
void sal_context_set_callbacks(SalContext* context, const SalCallbacks* callbacks);
void sal_context_set_user_data(SalContext* context, CallCore* core);
CallCore* sal_context_get_user_data(const SalContext* context);
void sal_context_set_keepalive(SalContext* context, int period_ms);
void sal_context_set_one_matching_codec(SalContext* context, bool enabled);
void sal_context_set_root_ca(SalContext* context, const char* path);
void sal_context_set_client_key_password(SalContext* context, const char* password);
void sal_context_set_client_key_path(SalContext* context, const char* path);
void sal_context_set_client_cert_path(SalContext* context, const char* path);
void sal_context_use_credential_data(SalContext* context, bool enabled);
void sal_context_set_client_cert_data(SalContext* context, const char* data);
void sal_context_set_client_key_data(SalContext* context, const char* data);
// 0 or the stack's negative error.
int sal_context_listen(SalContext* context, const char* address, int port, int transport, bool secure);
int sal_context_reset_stack(SalContext* context);
// Via and Contact carry this address and port, whatever the stack would guess.
void sal_context_masquerade_contact(SalContext* context, const char* address, int port);
void sal_context_set_user_agent(SalContext* context, const char* user_agent);
int sal_context_udp_socket(SalContext* context);
int sal_context_stream_socket(SalContext* context);
// AF_INET or AF_INET6; on failure the loopback address of the family.
int sal_context_local_ip(int family, char* buffer, size_t size);
// The route probe addresses are kept by the stack, so that its Via follows the core's route. A null
// argument keeps that family's; the copy is always terminated.
void sal_context_set_route_probe(const char* ipv4, const char* ipv6);
void sal_context_route_probe(int family, char* buffer, size_t size);
bctbx_list_t* sal_context_pending_auths(const SalContext* context);  // caller frees the list only
int sal_context_process_events(SalContext* context);

// ---- Op life and fields --------------------------------------------------------------------------

SalOp* sal_op_create(SalContext* context);
void sal_op_dispose(SalOp* op);
void sal_op_set_route(SalOp* op, const char* route);
void sal_op_set_contact(SalOp* op, const char* contact);
void sal_op_set_from(SalOp* op, const char* from);
void sal_op_set_to(SalOp* op, const char* to);
void sal_op_set_origin(SalOp* op, const char* origin);
void sal_op_set_remote_user_agent(SalOp* op, const char* user_agent);
void sal_op_set_user_pointer(SalOp* op, void* pointer);
SalContext* sal_op_get_context(const SalOp* op);
const char* sal_op_get_route(const SalOp* op);
const char* sal_op_get_proxy(const SalOp* op);  // the route, as the account code reads it
const char* sal_op_get_contact(const SalOp* op);
const char* sal_op_get_from(const SalOp* op);
const char* sal_op_get_to(const SalOp* op);
const char* sal_op_get_origin(const SalOp* op);
const char* sal_op_get_remote_user_agent(const SalOp* op);
void* sal_op_get_user_pointer(const SalOp* op);
MediaDescription* sal_op_get_remote_media(const SalOp* op);
void sal_op_set_sdp_hooks(SalOp* op, SalSdpHooks hooks);
void sal_op_set_delivery_report(SalOp* op, bool enabled);
void sal_op_set_message_id(SalOp* op, const char* id);  // cut at 32 characters
bool sal_op_get_auto_answer_asked(const SalOp* op);
void sal_op_set_local_media(SalOp* op, MediaDescription* media);
MediaDescription* sal_op_get_final_media(SalOp* op);
void sal_op_copy_transfer_data(const SalOp* from, SalOp* to);

// ---- Event pump and authentication ------------------------------------------------------------

SalOp* sal_op_find_for_event(SalContext* context, const eXosip_event* event);
// 0 with the realm and user name of the parked challenge (owned by the caller, osip_free); -1.
int sal_op_get_auth_request(const SalOp* op, char** realm, char** username);
int sal_op_authenticate(SalOp* op, const SalCredentials* credentials);
// The stack's trace function, installed by the first sal_context_new.
void sal_osip_trace_func(const char* file, int line, osip_trace_level_t level, const char* format,
                         va_list args);

// ---- Domain operations (defined in the files of each domain) ------------------------------------

// Calls
int sal_call_invite(SalOp* op, const char* from, const char* to, bool auto_answer);
int sal_call_notify_ringing(SalOp* op, bool early_media);
int sal_call_accept(SalOp* op);
int sal_call_decline(SalOp* op, SalReason reason, const char* redirect);
int sal_call_update(SalOp* op);
int sal_call_terminate(SalOp* op);
// Requests of ours in calls (a BYE after a hang-up) still waiting for their final answer.
int sal_calls_pending_requests(SalContext* context);
int sal_call_send_dtmf(SalOp* op, char dtmf);
int sal_call_refer(SalOp* op, const char* refer_to);
int sal_call_notify_refer_trying(SalOp* op);
SalOp* sal_call_find_replaced(SalOp* op);
int sal_op_offer_answer(SalOp* op);
void sal_op_update_contact(SalOp* op, osip_message_t* answer);

// Registration and OPTIONS
int sal_register(SalOp* op, const char* proxy, const char* from, int expires);
int sal_register_refresh(SalOp* op, int expires);
int sal_unregister(SalOp* op);
int sal_ping(SalOp* op, const char* from, const char* to);
void sal_op_remember_call_id(SalContext* context, SalOp* op, osip_message_t* request);

// Text messages
int sal_text_send(SalOp* op, const char* from, const char* to, const char* text);
int sal_text_send_cpim(SalOp* op, const char* from, const char* to, const char* text, char* id_out);
int sal_text_send_report(SalOp* op, const char* from, const char* to, const char* id);

// Presence
int sal_subscribe_presence(SalOp* op, const char* from, const char* to);
int sal_unsubscribe(SalOp* op);
int sal_subscribe_accept(SalOp* op);
int sal_subscribe_decline(SalOp* op);
int sal_notify_presence(SalOp* op, PresenceStatus status, const char* note);
int sal_notify_close(SalOp* op);
int sal_publish(SalOp* op, const char* to, const char* from, PresenceStatus status);
