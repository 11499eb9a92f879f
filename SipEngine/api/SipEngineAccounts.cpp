// The facade's account operations: registration, transports, network options, probes and the
// scrambling switches.
#include <sys/random.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "SipEngine/api/SipEngineImpl.h"
#include "SipEngine/api/dial_text.h"
#include "SipEngine/core/auth_info.h"
#include "SipEngine/core/call_core.h"
#include "SipEngine/core/network_utils.h"
#include "SipEngine/core/proxy_config.h"
#include "SipEngine/core/sip_address.h"
#include "SipEngine/media/MediaEngine.h"
#include "SipEngine/scrambling/scrambling_settings.h"

namespace {

// 1800 seconds asks the registrar for a lifetime of 30 minutes.
constexpr int kRegistrationExpiresS = 1800;
constexpr int kAccountProbeIntervalS = 1;
constexpr int kFirstRandomSipPort = 4024;
// 0xDFF is 3583 with bit 9 (512) missing, so the masked value takes 2048 different values rather
// than 3584.
constexpr long kRandomSipPortMask = 0xDFF;

// The registrar's credentials for the identity's user name.
void add_credentials(CallCore* core, const char* identity, const char* password) {
  // Reading the user name back from the parsed identity keeps the credentials' user the same as
  // the account's.
  SIPAddress* address = sip_address_new(identity);
  if (!address) return;
  AuthInfo* info = auth_info_new(sip_address_get_username(address), nullptr, password, nullptr, nullptr);
  core_add_auth_info(core, info);
  auth_info_destroy(info);
  sip_address_destroy(address);
}

// The caller owns the result until core_add_proxy_config accepts it; SipRegister destroys it if
// that fails.
ProxyConfig* new_account(const char* identity, const char* server) {
  ProxyConfig* account = proxy_config_new();
  proxy_config_set_identity(account, identity);
  proxy_config_set_server(account, server);
  proxy_config_enable_register(account, true);
  proxy_config_set_expires(account, kRegistrationExpiresS);
  proxy_config_enable_publish(account, false);
  proxy_config_set_dial_escape_plus(account, false);
  return account;
}

// random() freshly seeded from the kernel's entropy pool.
long seeded_random() {
  unsigned seed = 0;
  // A failed or short read falls back to the clock, so two calls within the same second would then
  // get the same seed and the same number.
  if (getrandom(&seed, sizeof seed, 0) != static_cast<ssize_t>(sizeof seed)) seed = static_cast<unsigned>(time(nullptr));
  // srandom reseeds the generator of the whole process, which restarts the sequence for any other
  // user of random().
  srandom(seed);
  return random();
}

}  // namespace

// Null without a core or a default account. It does not test initialised_, so the operations here
// do that themselves.
ProxyConfig* SipEngineImpl::default_account() const {
  ProxyConfig* account = nullptr;
  if (core_) core_get_default_proxy(core_, &account);
  return account;
}

// The account-encryption settings take effect before the registered check, so a refused second
// registration has applied them as well.
void SipEngineImpl::apply_account_encryption(const char* user, const char* password) {
  // The credentials are set only in account mode, but the flag below is written either way, so a
  // registration with the mode off also clears an earlier one.
  if (account_encryption_) set_account_encryption_credentials(user, password);
  set_account_encryption(account_encryption_ ? 1 : 0);
}

int SipEngineImpl::SipRegister(const char* user, const char* password, const char*, const char* server) {
  if (!initialised_ || !user || !password || !server) return -1;
  // Typed texts go into the identity by formatting: nothing may change its structure.
  if (!dial_text_is_plain(user) || !dial_server_is_safe(server)) return -1;
  char identity[256];
  // snprintf returns the full length it needed, so a cut identity is refused instead of
  // registered. A user of 100 characters and a server of 150 need 4 + 100 + 1 + 150 = 255 and fit;
  // one character more makes 256 and returns -1.
  if (std::snprintf(identity, sizeof identity, "sip:%s@%s", user, server) >= static_cast<int>(sizeof identity)) return -1;
  apply_account_encryption(user, password);
  if (ProxyConfig* current = default_account()) {
    // A live registration is not replaced: SipUnregister has to come first. An account that is not
    // registered is cleared below and made anew, which allows a retry after a failed login.
    if (proxy_config_is_registered(current)) return -2;
    core_clear_proxy_configs(core_);
  }
  ProxyConfig* account = new_account(identity, server);
  // The credentials go in before the account so that they are there when the registrar asks for
  // them.
  add_credentials(core_, identity, password);
  if (core_add_proxy_config(core_, account) < 0) {
    proxy_config_destroy(account);
    return -1;
  }
  // Set only once the core has accepted the account. default_account() reads it back, and with it
  // dialling, chat addresses and IsSipRegistered.
  core_set_default_proxy(core_, account);
  return 0;
}

int SipEngineImpl::SipRegisterWithPort(const char* user, const char* password, const char* ignored, const char* server,
                                       int port) {
  // Tested here because the formatting below reads server; user and password are left to
  // SipRegister.
  if (!server) return -1;
  char host_and_port[128];
  if (std::snprintf(host_and_port, sizeof host_and_port, "%s:%d", server, port) >= static_cast<int>(sizeof host_and_port))
    return -1;
  return SipRegister(user, password, ignored, host_and_port);
}

int SipEngineImpl::SetProxyRoute(const char* route) {
  ProxyConfig* account = initialised_ ? default_account() : nullptr;
  if (!account) return -1;
  proxy_config_set_route(account, route);
  return 0;
}

int SipEngineImpl::SipUnregister() {
  if (!initialised_) return -1;
  // Drops all accounts, so the default one goes too and numbers can no longer be turned into
  // addresses. With no account it still returns 0.
  core_clear_proxy_configs(core_);
  return 0;
}

bool SipEngineImpl::IsSipRegistered() {
  ProxyConfig* account = initialised_ ? default_account() : nullptr;
  return account && proxy_config_is_registered(account);
}

int SipEngineImpl::RefreshSipRegister() {
  if (!initialised_ || !core_get_network_reachable(core_)) return -1;
  if (IsSipRegistered())
    core_refresh_registers(core_);
  else
    core_reregister_all(core_);
  return 0;
}

int SipEngineImpl::ReRegisterAll(int reason) {
  if (!initialised_) return -1;
  // The reason goes into the log line only and does not change what is registered.
  engine_message("Re-register all accounts (%d)", reason);
  core_reregister_all(core_);
  return 0;
}

// A random base from 4024 to 7607 (bit 9 of the random part always clear), then the first port
// from there that binds.
int SipEngineImpl::SetSipTransport(SipTransportType type) {
  if (!initialised_) return -1;
  // A random value of 0x234 (564) loses bit 9 and becomes 52, which gives base 4076.
  const int base = static_cast<int>(seeded_random() & kRandomSipPortMask) + kFirstRandomSipPort;
  const int port = next_free_udp_port(base);
  // Only the field of the chosen type gets the port; the other two keep the defaults of
  // SipTransports.
  SipTransports ports;
  if (type == SipTransportUdp) ports.udp = port;
  if (type == SipTransportTcp) ports.tcp = port;
  if (type == SipTransportTls) ports.tls = port;
  core_set_sip_transports(core_, &ports);
  return 0;
}

int SipEngineImpl::EnableIce(int ice, int turn) {
  if (!initialised_) return -1;
  // The ice value is passed on as the number given, while turn is reduced to on or off.
  core_set_ice_enabled(core_, ice);
  core_set_turn_enabled(core_, turn != 0);
  return 0;
}

int SipEngineImpl::SetStunServer(const char* server) { return set_core_text(core_set_stun_server, server); }

int SipEngineImpl::SetTurnServer(const char* user, const char* password, const char* server, int tcp) {
  if (!initialised_) return -1;
  core_set_turn_server(core_, server);
  core_set_turn_username(core_, user);
  core_set_turn_password(core_, password);
  core_set_turn_over_tcp(core_, tcp != 0);
  return 0;
}

int SipEngineImpl::EnableSrtp(int enabled) {
  if (!initialised_) return -1;
  core_set_srtp_for_new_calls(core_, enabled != 0);
  return 0;
}

int SipEngineImpl::NetworkQualityTest() {
  if (!initialised_) return -1;
  return core_network_quality_test(core_, quality_probe_interval_);
}

int SipEngineImpl::QueryAccount() {
  if (!initialised_) return -1;
  return core_query_account(core_, kAccountProbeIntervalS);
}

// Account mode is read from the switch at each registration, not here; the media engine
// scrambles the channels it sets up from now on.
int SipEngineImpl::SetAccountEncryption(int enabled) {
  if (!initialised_) return -1;
  account_encryption_ = enabled ? 1 : 0;
  media_engine_->SetEncryptionStatus(enabled != 0);
  return 0;
}

// The process-wide account flag that an earlier registration set stays until the next one.
int SipEngineImpl::SetEncryption(int sip, int rtp) {
  if (!initialised_) return -1;
  set_sip_key_encryption(sip != 0);
  set_rtp_key_encryption(rtp != 0);
  media_engine_->SetEncryptionStatus(rtp != 0);
  // Ends account mode, so the next SipRegister sets no account credentials and writes the flag as
  // 0.
  account_encryption_ = 0;
  return 0;
}

int SipEngineImpl::SetEncryptionKey(const char* key, int length) {
  if (!initialised_) return -1;
  // The call names no engine or core, so the key is not tied to this engine object.
  set_encryption_key(key, length);
  return 0;
}
