#pragma once
// A call core on 127.0.0.1 for one call test: the core fixture of the account tests with the test
// DataProvider registered, and a record of every call state, status text and call log.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "SipEngine/core/auth_info.h"
#include "SipEngine/core/call_core.h"
#include "SipEngine/core/call_operations.h"
#include "SipEngine/core/network_utils.h"
#include "SipEngine/core/proxy_config.h"
#include "SipEngine/core/sip_call.h"
#include "SipEngine/sal/engine_log.h"
#include "platform/foundation/clock.h"
#include "testing/support/files.h"
#include "testing/support/kamailio.h"
#include "testing/support/peer_process.h"
#include "testing/support/ports.h"
#include "tests/SipEngine/core/core_fixture.h"
#include "tests/SipEngine/core/test_data_provider.h"

namespace call_test {

struct StateEvent {
  // Not owned, and the call may be gone when a test reads the record: use it to compare, not to
  // look inside.
  SipCall* call;
  int state;
  std::string text;
  int arg;
};

// Holds copies of the log's values, so it stays readable whatever the core does with the log
// itself.
struct LogEvent {
  int direction;
  int status;
  unsigned duration;
};

// The provider goes in before the core is made: base classes are built in order.
struct AudioProviderRegistered {
  AudioProviderRegistered() {
    register_audio_provider();
    // The list of channel operations is shared by the whole process; without this a test would
    // find the "hold" of an earlier one.
    channel_ops().clear();
  }
};

class CallFixture : private AudioProviderRegistered, public CoreFixture {
 public:
  CallFixture() {
    // Without a core there is nothing to hook up; users check core before they go on.
    if (!core) return;
    CoreCallbacks& callbacks = core->callbacks;
    callbacks.call_state_changed = [](CallCore* core, SipCall* call, int state, const char* text, int arg) {
      // The call is still whole while its state is reported, also its last one.
      self(core)->states.push_back({call, state, text ? text : "", arg});
      // Runs after the event is recorded, so the hook already finds it in states. It is called
      // from inside the core's own report.
      if (self(core)->on_state) self(core)->on_state(call, state);
    };
    callbacks.display_status = [](CallCore* core, const char* text) { self(core)->statuses.push_back(text); };
    callbacks.display_warning = [](CallCore* core, const char* text) { self(core)->warnings.push_back(text); };
    callbacks.call_log_updated = [](CallCore* core, CallLog* log) {
      self(core)->logs.push_back({log->direction, log->status, log->duration});
    };
    // Digits arrive one at a time as character codes: '5' and then '#' give "5#".
    callbacks.dtmf_received = [](CallCore* core, SipCall*, int dtmf) { self(core)->dtmfs += static_cast<char>(dtmf); };
    callbacks.refer_received = [](CallCore* core, const char* target) { self(core)->refers.push_back(target); };
  }

  // The core goes before the records its callbacks write to.
  ~CallFixture() {
    if (core) core_destroy(core);
    // Leaves the base class no pointer to the destroyed core.
    core = nullptr;
  }
  CallFixture(const CallFixture&) = delete;
  CallFixture& operator=(const CallFixture&) = delete;

  SipCall* call() const { return core->calls ? static_cast<SipCall*>(core->calls->data) : nullptr; }
  bool registered() const { return has_state(AccountRegistrationOk); }

  bool wait_state(int state, int timeout_ms = 5000) {
    return iterate_until([&] { return reached(state); }, timeout_ms);
  }
  // Searches the whole history, not the present state. To wait for a state that comes a second
  // time, test last_state() instead.
  bool reached(int state) const {
    for (const StateEvent& event : states)
      if (event.state == state) return true;
    return false;
  }
  // The pointer leads into the vector and is good only until the next state is recorded.
  const StateEvent* last_state() const { return states.empty() ? nullptr : &states.back(); }
  // "2 3 4 6 7": every reported state in order.
  std::string sequence() const {
    std::string out;
    for (const StateEvent& event : states) out += (out.empty() ? "" : " ") + std::to_string(event.state);
    return out;
  }
  bool saw_status(const std::string& text) const {
    for (const std::string& line : statuses)
      if (line == text) return true;
    return false;
  }
  bool saw_status_containing(const std::string& text) const {
    for (const std::string& line : statuses)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  // A sipp of testing/sipp/calls on a free port: a callee without target, a caller with one.
  int start_sipp(testing_support::PeerProcess* sipp, const testing_support::TempDir& dir, const std::string& scenario,
                 bool caller, const std::vector<std::string>& extra = {}) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      const int port = testing_support::free_udp_port();
      std::vector<std::string> argv = {"timeout", "30", "sipp"};
      if (caller) argv.push_back("127.0.0.1:" + std::to_string(sip_port()));
      const std::string path = scenario[0] == '/' ? scenario : testing_support::testing_file("sipp/calls/" + scenario);
      const std::vector<std::string> common = {"-sf", path, "-i", "127.0.0.1", "-p", std::to_string(port), "-m", "1",
                                               "-nostdin", "-trace_err", "-error_file",
                                               dir.file(base_name(scenario) + ".err")};
      argv.insert(argv.end(), common.begin(), common.end());
      argv.insert(argv.end(), extra.begin(), extra.end());
      if (!sipp->start(argv, dir.file(base_name(scenario) + ".log"))) return -1;
      if (caller || testing_support::wait_udp_bound_by(sipp->pid(), port, 5000)) return port;
      sipp->stop();
    }
    return -1;
  }
  // A copy of the template testing/sipp/calls/<name> in dir with every @KEY@ replaced; its path.
  static std::string scenario_from_template(const testing_support::TempDir& dir, const std::string& name,
                                            const std::vector<std::pair<std::string, std::string>>& values) {
    std::string text = testing_support::read_file(testing_support::testing_file("sipp/calls/" + name));
    for (const auto& [key, value] : values)
      for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    const std::string path = dir.file(name);
    std::ofstream(path) << text;
    return path;
  }
  std::string peer_report(const testing_support::PeerProcess& peer, const testing_support::TempDir& dir,
                          const std::string& scenario) const {
    std::string errors;
    FILE* file = std::fopen(dir.file(base_name(scenario) + ".err").c_str(), "r");
    if (file) {
      char buffer[4096];
      size_t got = std::fread(buffer, 1, sizeof buffer - 1, file);
      buffer[got] = '\0';
      errors = buffer;
      std::fclose(file);
    }
    return peer.log() + errors;
  }

  std::vector<StateEvent> states;
  std::vector<std::string> statuses;
  std::vector<std::string> warnings;
  std::vector<LogEvent> logs;
  std::vector<std::string> refers;
  std::string dtmfs;
  std::function<void(SipCall*, int)> on_state;

 private:
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0: the whole name is returned.
  static std::string base_name(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }
  // The user data holds a CoreFixture pointer, so it must first be cast back to exactly that type.
  // Only the second cast may then adjust the address for the derived class.
  static CallFixture* self(CallCore* core) {
    return static_cast<CallFixture*>(static_cast<CoreFixture*>(core_get_user_data(core)));
  }
};

}  // namespace call_test
