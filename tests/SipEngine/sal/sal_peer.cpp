/*
 * Runs a signalling context and sipp processes side by side for a test. Each loop alternates a
 * turn of the context's event processing with a short sleep or wait, so the context's events are
 * handled only while a test is inside one of these calls. The callbacks reach the peer's record
 * through one file-wide pointer, so only one SalPeer may be alive at a time. A sipp run is judged
 * by its exit code, and its output goes to a log that the test can print on failure.
 */
#include "tests/SipEngine/sal/sal_peer.h"

#include <chrono>
#include <fstream>
#include <thread>

#include "testing/support/files.h"
#include "testing/support/kamailio.h"
#include "testing/support/ports.h"

namespace {

// The constructor points this at its record and the destructor clears it. A second live peer would
// draw the first one's events into its own record.
SalPeerRecord* current_record = nullptr;

void on_wakeup(SalContext*, const char* text) { current_record->wakeups.emplace_back(text); }

// Recorded before the hook runs, so the entry is there even when the hook answers the challenge at
// once. Realm "spine.test" and user "1001" become "spine.test 1001".
void on_auth_requested(SalOp* op, const char* realm, const char* username) {
  current_record->auth_requests.push_back(std::string(realm) + " " + username);
  if (current_record->on_auth_requested) current_record->on_auth_requested(op);
}

void on_call_received(SalOp* op, sdp_message_t*) {
  // The op is kept for the destructor to dispose of, so a hook must not dispose of it as well.
  current_record->calls.push_back(op);
  if (current_record->on_call_received) current_record->on_call_received(op);
}

void on_transfer_requested(SalContext*, SalOp*, const char* target) { current_record->transfers.emplace_back(target); }

void on_dtmf(SalOp*, char dtmf) { current_record->dtmfs += dtmf; }

}  // namespace

std::string spine_scenario(const std::string& name) {
  return testing_support::testing_file("sipp/spine/" + name);
}

// The replacing starts from the beginning of the text each time, so it ends only if the method
// does not itself contain @METHOD@. The method is part of the copy's name, which keeps copies for
// different methods apart.
std::string SalPeer::scenario_for(const std::string& name, const std::string& method) {
  std::string text = testing_support::read_file(spine_scenario(name));
  // sipp takes no keyword in a request line, so the method is written into a copy.
  for (size_t at; (at = text.find("@METHOD@")) != std::string::npos;) text.replace(at, 8, method);
  std::string path = dir_.file(method + "-" + name);
  // The temporary stream closes at the end of this statement, so the whole text is on disk before
  // sipp opens the path.
  std::ofstream(path) << text;
  return path;
}

SalPeer::SalPeer() : dir_("sal-peer") {
  // Set before the callbacks are installed, and those before listening starts, so the first event
  // already finds a record.
  current_record = &record_;
  context_ = sal_context_new();
  SalCallbacks callbacks{};
  callbacks.wakeup_received = on_wakeup;
  callbacks.auth_requested = on_auth_requested;
  callbacks.call_received = on_call_received;
  callbacks.ack_received = [](SalOp*) {};
  callbacks.transfer_requested = on_transfer_requested;
  callbacks.info_dtmf_received = on_dtmf;
  callbacks.subscription_closed = [](SalOp*, const char*) {};
  sal_context_set_callbacks(context_, &callbacks);
  port_ = testing_support::free_udp_port();
  sal_context_listen(context_, "127.0.0.1", port_, SalTransportUDP, false);
}

SalPeer::~SalPeer() {
  // The UAS stops first, then the ops go before the context that holds them. The record pointer is
  // cleared last, so a callback made during this teardown can still use it.
  uas_.stop();
  for (SalOp* op : record_.calls) sal_op_dispose(op);
  sal_context_destroy(context_);
  current_record = nullptr;
}

void SalPeer::pump_for(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    sal_context_process_events(context_);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int SalPeer::run_sipp_uac(const std::string& scenario, const std::vector<std::string>& extra,
                          const std::string& bind_ip, const std::string& method, int timeout_ms) {
  // sipp gets its limit in whole seconds, so 10000 ms becomes "10s"; the loop below keeps the same
  // limit on this side.
  std::vector<std::string> argv = {"sipp", "-sf", scenario_for(scenario, method), "-i", bind_ip,
                                   "-p", std::to_string(testing_support::free_udp_port()),
                                   "-m", "1", "-nostdin", "-timeout", std::to_string(timeout_ms / 1000) + "s",
                                   "127.0.0.1:" + std::to_string(port_)};
  // Inserted before the last element, as the remote address has to stay at the end: "-key",
  // "via_host" and its value land between the timeout and 127.0.0.1.
  argv.insert(argv.end() - 1, extra.begin(), extra.end());
  testing_support::PeerProcess sipp;
  last_log_ = dir_.file("uac-" + scenario + ".log");
  if (!sipp.start(argv, last_log_)) return -1;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    sal_context_process_events(context_);
    // A negative code means sipp is still running; the wait of up to 10 ms also paces the pump.
    int code = sipp.wait(10);
    if (code >= 0) {
      // One more turn handles what sipp sent just before it ended, so the record is up to date
      // when the test reads it.
      sal_context_process_events(context_);
      return code;
    }
  }
  return sipp.stop();
}

// Returns only once sipp has bound the port, so a request sent right afterwards finds a listener;
// -1 if it does not start or bind within 5 seconds. The scenario is used as it stands, with no
// @METHOD@ replaced.
int SalPeer::start_sipp_uas(const std::string& scenario, const std::vector<std::string>& extra) {
  int port = testing_support::free_udp_port();
  std::vector<std::string> argv = {"sipp", "-sf", spine_scenario(scenario), "-i", "127.0.0.1",
                                   "-p", std::to_string(port), "-m", "1", "-nostdin"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  last_log_ = dir_.file("uas-" + scenario + ".log");
  if (!uas_.start(argv, last_log_) || !testing_support::wait_udp_bound_by(uas_.pid(), port, 5000)) return -1;
  return port;
}

// Needs a UAS started earlier. Unlike run_sipp_uac it does not turn the pump again after the exit;
// on a timeout the UAS is stopped and the result of that is returned.
int SalPeer::pump_until_uas_ends(int timeout_ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    sal_context_process_events(context_);
    int code = uas_.wait(10);
    if (code >= 0) return code;
  }
  return uas_.stop();
}

// Covers the latest sipp start only, as each one sets a new log path.
std::string SalPeer::sipp_log() const { return testing_support::read_file(last_log_); }
