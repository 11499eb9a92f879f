// The two OPTIONS probes that run through the default account: the balance query to the user
// "queryaccount" at the server, and the round trip to the account's own identity.
#include <string>

#include "SipEngine/core/call_core.h"
#include "SipEngine/core/proxy_config.h"
#include "SipEngine/core/sip_address.h"
#include "SipEngine/sal/sal_probe.h"
#include "platform/foundation/clock.h"

namespace {

// Last send time of each probe, in seconds of the process clock; the answers keep their own.
int64_t last_balance_probe_s = -1;
int64_t last_quality_probe_s = -1;

bool interval_passed(int64_t last_s, int64_t now_s, int interval_s) {
  return last_s < 0 || now_s - last_s >= interval_s;
}

int send_probe(CallCore* core, const char* to, const char* from, const char* route, int64_t* last_s) {
  const int64_t now_ms = platform::clock_now_ms();
  if (sal_send_probe(core->sal, to, from, route) < 0) return -1;
  core->probe_send_time_ms = now_ms;
  *last_s = now_ms / 1000;
  return 0;
}

}  // namespace

int core_query_account(CallCore* core, int min_interval_s) {
  ProxyConfig* account = core->default_account;
  if (!account || !account->server) return -1;
  SIPAddress* target = sip_address_new(account->server);
  if (!target) return -1;
  sip_address_set_username(target, "queryaccount");
  char* text = sip_address_as_string_uri_only(target);
  const std::string to = text ? text : "";
  osip_free(text);
  sip_address_destroy(target);
  if (!interval_passed(last_balance_probe_s, platform::clock_now_ms() / 1000, min_interval_s)) return 0;
  return send_probe(core, to.c_str(), account->identity, to.c_str(), &last_balance_probe_s);
}

int core_network_quality_test(CallCore* core, int min_interval_s) {
  ProxyConfig* account = core->default_account;
  if (!account) return -1;
  if (!interval_passed(last_quality_probe_s, platform::clock_now_ms() / 1000, min_interval_s)) return 0;
  return send_probe(core, account->identity, account->identity, account->route, &last_quality_probe_s);
}
