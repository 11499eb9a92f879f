// The call core's creation, iterate and destruction.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <resolv.h>

#include <chrono>
#include <initializer_list>
#include <thread>

#include "SipEngine/core/call_core.h"
#include "SipEngine/core/call_core_domains.h"
#include "SipEngine/core/payload_table.h"
#include "SipEngine/core/core_network.h"
#include "SipEngine/sal/engine_log.h"
#include "platform/foundation/clock.h"

namespace {

constexpr const char* kDefaultContact = "sip:guest@127.0.0.1:5060";
constexpr int kMaxCallLogs = 15;
constexpr int64_t kFriendSubscriptionDelayS = 4;

void set_global_state(CallCore* core, int state, const char* text) {
  core->global_state = state;
  if (core->callbacks.global_state_changed) core->callbacks.global_state_changed(core, state, text);
}

void display_status(CallCore* core, const char* text) {
  if (core->callbacks.display_status) core->callbacks.display_status(core, text);
}

// Lookups give up quickly: a phone on a bad network must not block the main thread for long.
void configure_resolver() {
  res_init();
  // Must follow res_init, which loads the system's settings into _res and would overwrite these
  // two.
  _res.retrans = 1;
  _res.retry = 2;
  for (int i = 0; i < _res.nscount; ++i) {
    char address[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &_res.nsaddr_list[i].sin_addr, address, sizeof address);
    engine_message("dns_srv: %s", address);
  }
}

void set_default_contact(CallCore* core) {
  // Parsed only to check that the signalling layer accepts the text; the contact is kept as a
  // string.
  SalAddress* parsed = sal_address_new(kDefaultContact);
  if (parsed) {
    core->contact = osip_strdup(kDefaultContact);
    sal_address_destroy(parsed);
  } else {
    core->contact = osip_strdup("sip:guest@localhost");
  }
}

void apply_defaults(CallCore* core) {
  core->audio_rtp_base_port = 64050;
  core->video_rtp_base_port = 65050;
  core->use_sip_info = 0;
  core->use_rfc2833 = 1;
  set_default_contact(core);
  core->guess_hostname = 1;
  core->incoming_call_timeout = 30;
  core->sdp_in_200_ack = 0;
  core->register_only_when_network_up = 1;
  core->ping_with_options = 0;
  core->automatic_network_monitoring = 1;
  core->keepalive_period = 30000;
  core->presence_status = PresenceOnline;
  core->max_call_logs = kMaxCallLogs;
}

void free_texts(CallCore* core) {
  for (char** text : {&core->nat_address, &core->stun_server, &core->turn_server, &core->turn_username,
                      &core->turn_password, &core->contact, &core->guessed_contact, &core->alt_contact}) {
    osip_free(*text);
    *text = nullptr;
  }
}

void subscribe_friends_once(CallCore* core) {
  if (core->friends_subscribed || core->network_change_time == 0) return;
  // A change at second 100 is acted on from second 104. The flag set below keeps later passes from
  // doing it again.
  if (platform::clock_wall_seconds() - core->network_change_time < kFriendSubscriptionDelayS) return;
  core_apply_pending_friends(core);
  core->friends_subscribed = 1;
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Ends the calls that remain; each pass lets the signalling of the last one leave.
void end_remaining_calls(CallCore* core) {
  // The limit of 100 rounds, about 5 s of sleep, keeps a call that never ends from blocking
  // shutdown. Each round is a full core_iterate, so the accounts and the signalling context must
  // still exist.
  for (int round = 0; core->calls && round < 100; ++round) {
    core_terminate_first_call(core);
    core_iterate(core);
    sleep_ms(50);
  }
}

// Lets the un-REGISTERs leave before the stack goes.
void unregister_accounts(CallCore* core) {
  // Read before unregistering, so the wait depends on the accounts there were at the start.
  bool any = core->accounts != nullptr;
  core_unregister_accounts(core);
  if (!any || !core->sal) return;
  // Blocks the calling thread for about 2 s, with events processed every 100 ms; without accounts
  // this is skipped.
  for (int i = 0; i < 20; ++i) {
    sal_context_process_events(core->sal);
    sleep_ms(100);
  }
}

}  // namespace

CallCore* core_new(const CoreCallbacks* callbacks, void* user_data) {
  auto* core = new CallCore();
  core->user_data = user_data;
  core->callbacks = *callbacks;
  // The handler is called here before the signalling context exists, so it must not start any
  // signalling in this state.
  set_global_state(core, GlobalStartup, "Starting up");
  core->sal = sal_context_new();
  if (!core->sal) {
    // The handler sees this core for the last time: it is deleted next, and a pointer kept from
    // the startup event must be dropped.
    set_global_state(core, GlobalOff, "Off");
    delete core;
    return nullptr;
  }
  ice_library_init();
  core_load_codecs();
  configure_resolver();
  sal_context_set_callbacks(core->sal, core_sal_callbacks());
  sal_context_set_user_data(core->sal, core);
  sip_setup_registry_init();
  // Has to come before keepalive_period is read below, which would otherwise still be 0 instead of
  // 30000.
  apply_defaults(core);
  core_build_codec_lists(core);
  // The keep-alive period goes first so the transport opens with it.
  sal_context_set_keepalive(core->sal, static_cast<int>(core->keepalive_period));
  // The ports not set here stay 0, so the core starts with UDP alone.
  SipTransports ports;
  ports.udp = 5060;
  core_set_sip_transports(core, &ports);
  sal_context_set_one_matching_codec(core->sal, true);
  display_status(core, "Ready");
  core->automatic_monitoring_active = core->automatic_network_monitoring;
  set_global_state(core, GlobalOn, "Ready");
  return core;
}

void core_iterate(CallCore* core) {
  // One clock reading serves the steps that take now_ms, so they agree on the time. Signalling
  // events are processed before accounts and calls are iterated, so those steps work on the state
  // the events left.
  int64_t now_ms = platform::clock_now_ms();
  core_check_local_address(core, now_ms);
  sal_context_process_events(core->sal);
  core_iterate_accounts(core);
  core_purge_deleted_accounts(core, now_ms);
  core_iterate_calls(core, now_ms);
  if (core->default_account) core_iterate_buddy_lookups(core);
  subscribe_friends_once(core);
}

void core_destroy(CallCore* core) {
  if (!core) return;
  core->shutting_down = 1;
  end_remaining_calls(core);
  core_close_friends(core);
  core_free_chat_rooms(core);  // their operations go before the signalling context
  ice_library_shutdown();
  unregister_accounts(core);
  core_free_accounts(core);
  sal_context_destroy(core->sal);
  core->sal = nullptr;
  core_free_codec_lists(core);
  core_free_friends(core);
  sip_setup_registry_uninit();
  core_free_call_logs(core);
  core_free_payloads();
  free_texts(core);
  set_global_state(core, GlobalOff, "Off");
  delete core;
}
