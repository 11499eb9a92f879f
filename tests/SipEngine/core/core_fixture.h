/*
 * Runs a real CallCore inside a test and collects what it reports. The core gets the fixture as
 * its user data, through which the static callbacks find the fixture and append to its two
 * vectors. The test drives everything: iterate_until and the helpers based on it call
 * core_iterate, and the conditions passed to them usually look at the collected events or at a
 * peer process. If the core cannot be created the pointer stays null, so tests check it before
 * using anything else.
 */
#pragma once
// A call core on 127.0.0.1 for one test: its UDP port, the route probe pointed at loopback, the
// network brought up by hand, and a record of every registration state and probe report.
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "SipEngine/core/auth_info.h"
#include "SipEngine/core/call_core.h"
#include "SipEngine/core/network_utils.h"
#include "SipEngine/core/proxy_config.h"
#include "SipEngine/sal/engine_log.h"
#include "platform/foundation/clock.h"
#include "testing/support/peer_process.h"
#include "testing/support/ports.h"

// One call of the registration callback; a null text is stored as an empty one.
struct RegistrationEvent {
  int state;
  std::string text;
  int error_code;
};

struct QualityReport {
  int round_trip_ms;
  // Tells a null balance from an empty one, as both leave the text below empty.
  bool has_balance;
  std::string balance;
};

class CoreFixture {
 public:
  CoreFixture() {
    // The setting belongs to no particular core, so each fixture sets it anew before creating its
    // own.
    route_probe_set_addresses("127.0.0.1", "::1");
    if (getenv("CORE_TEST_LOG")) engine_log_set_level_mask(31);  // every engine line on stderr
    CoreCallbacks callbacks{};
    // The callbacks capture nothing, as plain function pointers require, and reach the fixture
    // through the core's user data.
    callbacks.registration_state_changed = [](CallCore* core, ProxyConfig*, int state, const char* text, int code) {
      self(core)->registrations.push_back({state, text ? text : "", code});
    };
    callbacks.network_quality = [](CallCore* core, int round_trip, const char* balance) {
      self(core)->reports.push_back({round_trip, balance != nullptr, balance ? balance : ""});
    };
    core = core_new(&callbacks, this);
    if (!core) return;
    SipTransports ports;
    ports.udp = testing_support::free_udp_port();
    // The port is set before the network is declared reachable, so the core already has it when
    // the network comes up.
    core_set_sip_transports(core, &ports);
    core_set_network_reachable(core, true);
  }
  ~CoreFixture() {
    if (core) core_destroy(core);
    // Time is process-wide: a test that replaced the clock must not leave it to the next one.
    platform::clock_use_real();
  }
  // The core keeps a pointer to this object and the destructor destroys the core, so a copy would
  // be unknown to the callbacks and destroy the core a second time.
  CoreFixture(const CoreFixture&) = delete;
  CoreFixture& operator=(const CoreFixture&) = delete;

  int sip_port() const { return core->transports.udp; }

  // An account of `user` at the registrar, registering, made the default; credentials stored.
  ProxyConfig* add_account(const std::string& user, const std::string& password, const std::string& registrar,
                           int expires = 1800) {
    // The credentials are stored before the account is added, so they are there when the registrar
    // asks for them. The record stays ours after the call and is destroyed here.
    AuthInfo* info = auth_info_new(user.c_str(), nullptr, password.c_str(), nullptr, nullptr);
    core_add_auth_info(core, info);
    auth_info_destroy(info);
    ProxyConfig* account = proxy_config_new();
    proxy_config_set_identity(account, ("sip:" + user + "@127.0.0.1").c_str());
    proxy_config_set_server(account, ("sip:" + registrar).c_str());
    proxy_config_set_expires(account, expires);
    proxy_config_enable_register(account, true);
    // A refused account still belongs to us and is destroyed; an accepted one belongs to the core,
    // and callers must not destroy it.
    if (core_add_proxy_config(core, account) < 0) {
      proxy_config_destroy(account);
      return nullptr;
    }
    core_set_default_proxy(core, account);
    return account;
  }

  // Iterates every 10 ms until done() or the time-out (real time).
  bool iterate_until(const std::function<bool()>& done, int timeout_ms = 5000) {
    // Counts the sleeps rather than reading a clock, so a replaced clock does not change the
    // time-out: 5000 ms are 500 rounds, plus the time spent in the core. The condition is tested
    // after each iteration, and a time-out of zero returns false without iterating.
    for (int waited = 0; waited < timeout_ms; waited += 10) {
      core_iterate(core);
      if (done()) return true;
      usleep(10 * 1000);
    }
    return false;
  }
  void iterate_for(int ms) {
    iterate_until([] { return false; }, ms);
  }
  // One line per event with state, quoted text and error code, meant for failure messages.
  std::string states() const {
    std::string out;
    for (const RegistrationEvent& event : registrations)
      out += std::to_string(event.state) + " \"" + event.text + "\" " + std::to_string(event.error_code) + "\n";
    return out;
  }
  // Searches the whole history, not just the latest state.
  bool has_state(int state) const {
    for (const RegistrationEvent& event : registrations)
      if (event.state == state) return true;
    return false;
  }

  // A sipp UAS of testing/sipp/accounts on a free port of 127.0.0.1; its port, or -1.
  int start_sipp_uas(testing_support::PeerProcess* sipp, const testing_support::TempDir& dir,
                     const std::string& scenario, const std::vector<std::string>& extra) {
    // Another process can take the free port before sipp binds it, so up to three ports are tried.
    for (int attempt = 0; attempt < 3; ++attempt) {
      const int port = testing_support::free_udp_port();
      std::vector<std::string> argv = {"timeout", "30", "sipp", "-sf",
                                       std::string(SOFTPHONE_SOURCE_DIR) + "/testing/sipp/accounts/" + scenario,
                                       "-i", "127.0.0.1", "-p", std::to_string(port), "-m", "1", "-nostdin",
                                       "-trace_err", "-error_file", dir.file(scenario + ".err")};
      argv.insert(argv.end(), extra.begin(), extra.end());
      // A program that cannot be started at all is not tried again on another port.
      if (!sipp->start(argv, dir.file(scenario + ".log"))) return -1;
      // Waits until this very process holds the port; a request sent earlier would reach nobody.
      if (testing_support::wait_udp_bound_by(sipp->pid(), port, 5000)) return port;
      sipp->stop();
    }
    return -1;
  }
  // Starts a sipp registrar of testing/sipp/accounts and adds the account 1001 registering there.
  ProxyConfig* add_account_at_sipp(testing_support::PeerProcess* sipp, const testing_support::TempDir& dir,
                                   const std::string& scenario, const std::vector<std::string>& extra = {}) {
    const int port = start_sipp_uas(sipp, dir, scenario, extra);
    return port < 0 ? nullptr : add_account("1001", "pw1001", "127.0.0.1:" + std::to_string(port));
  }
  // Iterates until the peer ends by itself; its exit code, or -1 on time-out.
  int iterate_until_exit(testing_support::PeerProcess* peer, int timeout_ms = 10000) {
    int code = -1;
    // wait(0) gives -1 while the peer still runs; the condition stores each answer, so the exit
    // code is left in code when the loop ends.
    iterate_until([&] { return (code = peer->wait(0)) != -1; }, timeout_ms);
    return code;
  }

  CallCore* core = nullptr;
  std::vector<RegistrationEvent> registrations;
  std::vector<QualityReport> reports;

 private:
  static CoreFixture* self(CallCore* core) { return static_cast<CoreFixture*>(core_get_user_data(core)); }
};
