/*
 * Searches the call log by name or by whole entry, and plays queued events to the observer from
 * inside Iterate. With no observer registered, the events due are taken off the queue and dropped.
 */
#include "tests/app/bridge/recording_sip_engine.h"

#include <algorithm>

std::vector<std::string> RecordingSipEngine::calls_without(const std::vector<std::string>& left_out) const {
  std::vector<std::string> kept;
  for (const std::string& call : calls) {
    // Without a parenthesis find gives npos and substr keeps the whole entry: "Init" stays "Init",
    // "SetDtmfMode(1)" becomes "SetDtmfMode".
    const std::string name = call.substr(0, call.find('('));
    if (std::find(left_out.begin(), left_out.end(), name) == left_out.end()) kept.push_back(call);
  }
  return kept;
}

std::vector<std::string> RecordingSipEngine::calls_named(const std::string& name) const {
  std::vector<std::string> found;
  for (const std::string& call : calls)
    if (call.substr(0, call.find('(')) == name) found.push_back(call);
  return found;
}

int RecordingSipEngine::count(const std::string& call) const {
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

// Events queued by an event handler wait for the next turn, as the engine's own would.
int RecordingSipEngine::Iterate() {
  note("Iterate");
  deepest_iterate = std::max(deepest_iterate, ++iterate_depth_);
  std::vector<std::function<void(SipEngineStateObserver&)>> due;
  due.swap(queued_);
  for (auto& event : due)
    if (observer_) event(*observer_);
  --iterate_depth_;
  return 0;
}
