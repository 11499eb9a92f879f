#include "tests/SipEngine/sipstack/sipp_scenarios.h"

std::string scenario_path(const std::string& name) {
  return std::string(SOFTPHONE_SOURCE_DIR) + "/tests/SipEngine/sipstack/scenarios/" + name;
}

std::vector<std::string> sipp_argv(const std::string& scenario, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"timeout", "40", "sipp", "-sf", scenario_path(scenario), "-i", "127.0.0.1",
                                   "-m", "1", "-nostdin", "-trace_err"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}
