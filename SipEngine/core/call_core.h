#pragma once
// The call core: one plain record per engine with its settings, accounts, calls, logs, friends
// and network state, driven by core_iterate every 0.1 s on the main thread.
//
// Calling sequence: core_register_data_provider (audio, data, video) before core_new; core_new
// with the 22 CoreCallbacks and the facade as user data; the setters; core_iterate from the 0.1 s
// timer; core_destroy at engine end.
#include <cstdint>

#include <bctoolbox/list.h>
#include <ortp/payloadtype.h>
#include <ortp/rtpprofile.h>

#include "SipEngine/core/call_log.h"
#include "SipEngine/core/data_provider.h"
#include "SipEngine/sal/engine_log.h"
#include "SipEngine/sal/sal.h"

struct ProxyConfig;  // account, SipEngine/core (accounts)
struct SipCall;      // call object, SipEngine/core (calls)
struct Friend;       // presence friend, SipEngine/core (presence)
struct ChatRoom;     // text chat with one peer, SipEngine/core (messages)
struct CallCore;

enum GlobalState { GlobalOff = 0, GlobalStartup = 1, GlobalOn = 2 };

// The core's events; a null entry is skipped. The core is always the first argument.
struct CoreCallbacks {
  void (*global_state_changed)(CallCore* core, int state, const char* text);
  void (*registration_state_changed)(CallCore* core, ProxyConfig* account, int state, const char* text,
                                     int error_code);
  void (*call_state_changed)(CallCore* core, SipCall* call, int state, const char* text, int state_arg);
  void (*notify_presence_received)(CallCore* core, Friend* buddy);
  void (*new_subscription_request)(CallCore* core, Friend* buddy, const char* address);
  void (*auth_info_requested)(CallCore* core, const char* realm, const char* username);
  void (*call_log_updated)(CallCore* core, CallLog* log);
  void (*text_received)(CallCore* core, ChatRoom* room, const SIPAddress* sender, const char* text);
  void (*message_delivered)(CallCore* core, ChatRoom* room, const SIPAddress* sender, const char* id);
  void (*friend_notify)(CallCore* core, ChatRoom* room, const SIPAddress* sender, int kind);
  void (*dtmf_received)(CallCore* core, SipCall* call, int dtmf);
  void (*refer_received)(CallCore* core, const char* target);
  void (*buddy_info_updated)(CallCore* core, Friend* buddy);
  void (*notify_received)(CallCore* core, SipCall* call, const char* peer, const char* event);
  void (*display_status)(CallCore* core, const char* text);
  void (*display_message)(CallCore* core, const char* text);
  void (*display_warning)(CallCore* core, const char* text);
  void (*reserved)(CallCore* core);  // always empty
  void (*show)(CallCore* core);
  void (*network_quality)(CallCore* core, int round_trip_ms, const char* balance);
  void (*media_streams_connected)(CallCore* core, int mode);
  void (*message_state_changed)(CallCore* core, ChatRoom* room, const SIPAddress* peer, const char* message_id,
                                MessageState state);
};

// Ports of the four SIP transports; 0 = off. DTLS is never opened.
struct SipTransports {
  int udp = 0;
  int tcp = 0;
  int dtls = 0;
  int tls = 0;
  bool operator==(const SipTransports&) const = default;
};

struct CallCore {
  CoreCallbacks callbacks{};
  SalContext* sal = nullptr;
  int global_state = GlobalOff;
  char* nat_address = nullptr;
  int download_bandwidth = 0;  // kbit/s, 0 = unlimited
  int upload_bandwidth = 0;
  unsigned firewall_policy = 0;  // 0 none, 1 NAT address, 2 STUN test per outgoing call
  uint8_t ice_enabled = 0;
  uint8_t turn_enabled = 0;
  char* stun_server = nullptr;
  char* turn_server = nullptr;
  uint8_t turn_over_tcp = 0;
  char* turn_username = nullptr;
  char* turn_password = nullptr;
  char* contact = nullptr;
  char* guessed_contact = nullptr;
  bctbx_list_t* accounts = nullptr;          // ProxyConfig*
  bctbx_list_t* deleted_accounts = nullptr;  // ProxyConfig*
  int incoming_call_timeout = 0;             // s
  unsigned keepalive_period = 0;             // ms
  SipTransports transports;
  uint8_t use_sip_info = 0;
  uint8_t use_rfc2833 = 0;
  uint8_t guess_hostname = 0;
  uint8_t loopback_only = 0;
  uint8_t ipv6 = 0;
  uint8_t sdp_in_200_ack = 0;
  uint8_t register_only_when_network_up = 0;
  uint8_t ping_with_options = 0;
  uint8_t automatic_network_monitoring = 0;
  unsigned audio_rtp_base_port = 0;
  unsigned video_rtp_base_port = 0;
  bctbx_list_t* audio_codecs = nullptr;  // PayloadType*, in preference order
  bctbx_list_t* video_codecs = nullptr;
  bctbx_list_t* data_codecs = nullptr;
  ProxyConfig* default_account = nullptr;
  bctbx_list_t* friends = nullptr;      // Friend*
  bctbx_list_t* subscribers = nullptr;  // Friend*: unknown users who subscribed to us
  bctbx_list_t* auth_infos = nullptr;   // AuthInfo*
  SipCall* current_call = nullptr;
  bctbx_list_t* calls = nullptr;        // SipCall*, at most one
  bctbx_list_t* call_logs = nullptr;    // CallLog*, newest first
  bctbx_list_t* chat_rooms = nullptr;   // ChatRoom*
  int max_call_logs = 0;
  int missed_calls = 0;
  bctbx_list_t* buddy_lookups = nullptr;
  unsigned presence_status = 0;
  char* alt_contact = nullptr;
  void* user_data = nullptr;
  int audio_download_limit = 0;
  int audio_upload_limit = 0;
  int video_download_limit = 0;
  int video_upload_limit = 0;
  int audio_codec_bandwidth = 0;
  int network_change_time = 0;  // s, 0 = never
  uint8_t friends_subscribed = 0;
  uint8_t shutting_down = 0;  // core_destroy has begun: calls that arrive now are refused
  uint8_t buddy_lookup_pending = 0;
  uint8_t automatic_monitoring_active = 0;
  uint8_t network_reachable = 0;
  int64_t probe_send_time_ms = 0;
  uint8_t video_enabled = 0;
  unsigned default_media_flags = 0;
  uint8_t early_media = 0;
  uint8_t srtp_for_new_calls = 0;
  uint8_t auto_answer = 0;
  // Last local address found by the automatic check, so a change of address is noticed too.
  char local_ip[64] = {};
  // The one address the SIP and RTP sockets bind to and Contact and Via carry; empty: every
  // address, and the automatic check finds the one to advertise.
  char bind_address[64] = {};
  int64_t last_local_check_ms = -1;
  // The stack listens on the configured transports (a reset closes them).
  uint8_t transports_open = 0;
};

// ---- Life cycle --------------------------------------------------------------------------------

CallCore* core_new(const CoreCallbacks* callbacks, void* user_data);  // none on failure
void core_destroy(CallCore* core);
void core_iterate(CallCore* core);

// ---- Network and transports --------------------------------------------------------------------

void core_set_network_reachable(CallCore* core, bool up);
bool core_get_network_reachable(const CallCore* core);
int core_set_sip_transports(CallCore* core, const SipTransports* ports);
void core_get_sip_transports(const CallCore* core, SipTransports* ports);
int core_restart_transports(CallCore* core);
int core_get_sip_port(const CallCore* core);
// Taken at the next start of the transports (and by the media sockets of later calls); none or
// empty binds every address again.
void core_set_bind_address(CallCore* core, const char* address);
const char* core_get_bind_address(const CallCore* core);  // empty when every address
void core_set_user_agent(CallCore* core, const char* name, const char* version);
const char* core_get_user_agent_name();
const char* core_get_user_agent_version();
int core_get_sip_socket(CallCore* core);

// The route probe of the automatic local-address check: 0 with the local address in out (64
// bytes), -1 with the loopback text. Tests swap it; none restores the route probe.
using LocalIpProbe = int (*)(int family, char* out);
void core_set_local_ip_probe(LocalIpProbe probe);
// The probe in use: the route probe, or the one a test swapped in.
int core_probe_local_ip(int family, char* out);

// ---- Codecs from the DataProviders -------------------------------------------------------------

// The process's RTP profile (128 slots by payload number) and every PayloadType placed in it.
RtpProfile* core_payload_table();
const bctbx_list_t* core_payload_list();

// ---- Logging -------------------------------------------------------------------------------------

// Mask 31 and the handler; off: mask 24, handler left as it is.
void core_enable_logs(EngineLogHandler handler);
void core_disable_logs();

// ---- Call logs -----------------------------------------------------------------------------------

// Completes a call's log (status as CallStatus) and keeps it, newest first, at most 15.
void call_log_completed(CallCore* core, CallLog* log, int status, int video, unsigned duration);
const bctbx_list_t* core_get_call_logs(const CallCore* core);
int core_get_missed_calls_count(const CallCore* core);

// ---- Plain setters and getters ------------------------------------------------------------------

// Defined with the bandwidth rules, which also re-split the limits.
void core_set_download_bandwidth(CallCore* core, int kbits);
int core_get_download_bandwidth(const CallCore* core);
void core_set_upload_bandwidth(CallCore* core, int kbits);
int core_get_upload_bandwidth(const CallCore* core);
void core_set_ice_enabled(CallCore* core, bool enabled);
bool core_get_ice_enabled(const CallCore* core);
void core_set_turn_enabled(CallCore* core, bool enabled);
void core_set_stun_server(CallCore* core, const char* server);
const char* core_get_stun_server(const CallCore* core);
void core_set_turn_server(CallCore* core, const char* server);
const char* core_get_turn_server(const CallCore* core);
void core_set_turn_username(CallCore* core, const char* username);
const char* core_get_turn_username(const CallCore* core);
void core_set_turn_password(CallCore* core, const char* password);
void core_set_turn_over_tcp(CallCore* core, bool enabled);
bool core_get_turn_over_tcp(const CallCore* core);
void core_set_incoming_call_timeout(CallCore* core, int seconds);
void core_set_use_sip_info(CallCore* core, bool enabled);
bool core_get_use_sip_info(const CallCore* core);
void core_set_use_rfc2833(CallCore* core, bool enabled);
bool core_get_use_rfc2833(const CallCore* core);
void core_set_auto_answer(CallCore* core, bool enabled);
bool core_get_auto_answer(const CallCore* core);
void core_set_default_media_flags(CallCore* core, unsigned flags);
void core_set_srtp_for_new_calls(CallCore* core, bool enabled);
unsigned core_get_presence_status(const CallCore* core);
void* core_get_user_data(const CallCore* core);
unsigned core_get_firewall_policy(const CallCore* core);
SipCall* core_get_current_call(const CallCore* core);
bool core_in_call(const CallCore* core);
bool core_is_incoming_call(const CallCore* core);  // defined with the call object
const bctbx_list_t* core_get_audio_codecs(const CallCore* core);
const bctbx_list_t* core_get_video_codecs(const CallCore* core);
unsigned core_get_audio_rtp_base_port(const CallCore* core);
void core_set_tls_key_password(CallCore* core, const char* password);
void core_set_tls_key_data(CallCore* core, const char* data);
void core_set_tls_cert_data(CallCore* core, const char* data);
void core_set_tls_use_credential_data(CallCore* core, bool enabled);
void core_set_tls_key_path(CallCore* core, const char* path);
void core_set_tls_cert_path(CallCore* core, const char* path);
void core_set_tls_root_ca_path(CallCore* core, const char* path);
