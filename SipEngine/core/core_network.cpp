// Network reachability, the local-address check and the SIP transports of the core.
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>

#include "SipEngine/core/call_core.h"
#include "SipEngine/core/call_core_domains.h"
#include "SipEngine/core/core_network.h"
#include "SipEngine/core/local_contact.h"
#include "SipEngine/sal/engine_log.h"
#include "platform/foundation/clock.h"

namespace {

constexpr int64_t kLocalCheckIntervalMs = 5000;

// Shared by the whole process, not held per core: every core that opens its transports sends this
// name and version.
char user_agent_name[64] = "iOS";
char user_agent_version[65] = "v4";

LocalIpProbe local_ip_probe = nullptr;

void give_user_agent(CallCore* core) {
  // Room for both texts at full length: 63 + 64 characters, the slash, the trailing space and the
  // terminator make 130 of the 131 bytes.
  char text[sizeof user_agent_name + sizeof user_agent_version + 2];
  std::snprintf(text, sizeof text, "%s/%s ", user_agent_name, user_agent_version);
  sal_context_set_user_agent(core->sal, text);
}

// 0 when it listens (or nothing is configured), else the stack's error.
int listen_on(CallCore* core, int port, int transport) {
  if (port <= 0) return 0;
  const char* any = core->ipv6 ? "::0" : "0.0.0.0";
  const char* address = core->bind_address[0] ? core->bind_address : any;
  int result = sal_context_listen(core->sal, address, port, transport, transport == SalTransportTLS);
  if (result == 0) {
    if (core->bind_address[0]) sal_context_masquerade_contact(core->sal, core->bind_address, port);
    return 0;
  }
  char text[128];
  std::snprintf(text, sizeof text, "Could not start %s transport on port %i, maybe this port is already used.",
                sal_transport_name(transport), port);
  engine_error("%s", text);
  if (core->callbacks.display_warning) core->callbacks.display_warning(core, text);
  return result;
}

bool is_loopback(const char* address) {
  return std::strcmp(address, "127.0.0.1") == 0 || std::strcmp(address, "::1") == 0;
}

// Drops every transaction, dialog and registration of the stack with its sockets.
void close_transports(CallCore* core) {
  sal_context_reset_stack(core->sal);
  core->transports_open = 0;
}

int reopen_transports(CallCore* core) {
  close_transports(core);
  if (listen_on(core, core->transports.udp, SalTransportUDP) != 0) return -1;
  listen_on(core, core->transports.tcp, SalTransportTCP);
  listen_on(core, core->transports.tls, SalTransportTLS);
  core->transports_open = 1;
  return 0;
}

// The address changed while the network stayed up: contacts and Via must carry the new one, so
// every account registers again from it and every call tells its peer.
void apply_new_local_address(CallCore* core) {
  guess_contact(core);
  apply_sip_transports(core);
  core_calls_follow_local_address(core);
}

}  // namespace

int apply_sip_transports(CallCore* core) {
  engine_message("invalidate registers, reregister all account !");
  core_accounts_register_afresh(core);
  // A reset would drop the dialogs of the calls going on. The open transport listens on every
  // interface, so it serves a new local address as well.
  const bool keep_for_calls = core->calls && core->transports_open;
  if (!keep_for_calls && reopen_transports(core) != 0) return -1;
  give_user_agent(core);
  return 0;
}

void apply_network_state(CallCore* core, bool up, int64_t now_s) {
  engine_message("Network state is now [%s]", up ? "UP" : "DOWN");
  if (up)
    core_accounts_network_up(core);
  else
    core_accounts_network_down(core);
  core->network_change_time = static_cast<int>(now_s);
  core->network_reachable = up ? 1 : 0;
  if (up) {
    apply_sip_transports(core);
    core_calls_follow_local_address(core);
  } else if (!core->calls) {
    close_transports(core);
  }
  // Down with a call going on: the call keeps its dialog, and tells its peer where it is once
  // the network is back.
}

void core_check_local_address(CallCore* core, int64_t now_ms) {
  if (!core->automatic_monitoring_active) return;
  if (core->last_local_check_ms >= 0 && now_ms - core->last_local_check_ms < kLocalCheckIntervalMs) return;
  core->last_local_check_ms = now_ms;
  char address[64];
  bool found = core_probe_local_ip(core->ipv6 ? AF_INET6 : AF_INET, address) == 0;
  bool up = found && !is_loopback(address);
  bool was_up = core->network_reachable != 0;
  bool moved = up && was_up && std::strcmp(address, core->local_ip) != 0;
  if (up) std::snprintf(core->local_ip, sizeof core->local_ip, "%s", address);
  if (up == was_up && !moved) return;
  if (up) engine_message("New local ip address is %s", address);
  if (moved)
    apply_new_local_address(core);
  else
    apply_network_state(core, up, platform::clock_wall_seconds());
}

void core_set_local_ip_probe(LocalIpProbe probe) { local_ip_probe = probe; }

int core_probe_local_ip(int family, char* out) {
  return local_ip_probe ? local_ip_probe(family, out) : route_probe_local_ip(family, out);
}

// The caller's word replaces the monitor: with the flag cleared, core_check_local_address returns
// at its first line. The state is applied even when it equals the current one, so repeating "up"
// reopens the transports.
void core_set_network_reachable(CallCore* core, bool up) {
  if (core->automatic_monitoring_active) {
    engine_message("Disabling automatic network state monitoring");
    core->automatic_monitoring_active = 0;
  }
  apply_network_state(core, up, platform::clock_wall_seconds());
}

bool core_get_network_reachable(const CallCore* core) { return core->network_reachable != 0; }

int core_set_sip_transports(CallCore* core, const SipTransports* ports) {
  if (*ports == core->transports) return 0;
  core->transports = *ports;
  core->transports_open = 0;  // listening on other ports takes fresh sockets
  if (core->sal) apply_sip_transports(core);
  return 0;
}

void core_get_sip_transports(const CallCore* core, SipTransports* ports) { *ports = core->transports; }

int core_restart_transports(CallCore* core) { return apply_sip_transports(core); }

void core_set_bind_address(CallCore* core, const char* address) {
  std::snprintf(core->bind_address, sizeof core->bind_address, "%s", address ? address : "");
  // A contact guessed before pointed wherever the route probe pointed then.
  guess_contact(core);
}

const char* core_get_bind_address(const CallCore* core) { return core->bind_address; }

// The first configured port in the order UDP, TCP, TLS: with UDP 0 and TCP 5060 the answer is
// 5060.
int core_get_sip_port(const CallCore* core) {
  if (core->transports.udp > 0) return core->transports.udp;
  if (core->transports.tcp > 0) return core->transports.tcp;
  return core->transports.tls;
}

// Null becomes empty text, and longer texts are cut to 63 and 64 characters. Without a core the
// texts are just kept, and go out when transports are next opened.
void core_set_user_agent(CallCore* core, const char* name, const char* version) {
  std::snprintf(user_agent_name, sizeof user_agent_name, "%s", name ? name : "");
  std::snprintf(user_agent_version, sizeof user_agent_version, "%s", version ? version : "");
  if (core && core->sal) give_user_agent(core);
}

const char* core_get_user_agent_name() { return user_agent_name; }

const char* core_get_user_agent_version() { return user_agent_version; }

// TCP is preferred here, the reverse of core_get_sip_port: with both configured, the port is UDP's
// but the socket is the stream one.
int core_get_sip_socket(CallCore* core) {
  if (core->transports.tcp > 0) return sal_context_stream_socket(core->sal);
  return sal_context_udp_socket(core->sal);
}
