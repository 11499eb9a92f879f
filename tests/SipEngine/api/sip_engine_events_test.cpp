// The core's events as the facade hands them to the observer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "SipEngine/api/SipEngine.h"
#include "SipEngine/api/SipEngineEvents.h"
#include "SipEngine/api/SipEngineImpl.h"
#include "SipEngine/api/SipEngineStateObserverAdapter.h"
#include "SipEngine/core/call_core.h"
#include "SipEngine/core/network_utils.h"

namespace {

// Keeps each callback as plain values. The report's fields are copied into a string inside the
// callback, so no test reads the CallReport after the callback has returned.
struct EventObserver : SipEngineStateObserverAdapter {
  std::vector<std::pair<int, int>> registrations;
  std::vector<std::string> reports;
  void OnRegistrationState(int state, int code) override { registrations.emplace_back(state, code); }
  void OnCallReport(CallReport* report) override {
    reports.push_back(std::string(report->from) + ">" + report->to + " " + std::to_string(report->status) + " " +
                      std::to_string(report->duration) + " " + report->start_date);
  }
};

class EngineEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    route_probe_set_addresses("127.0.0.1", "::1");
    engine_ = CreateSipEngine();
    engine_->RegisterStateObserver(&observer_);
    // A failed Init ends SetUp here, so the test body is skipped and core_ stays null. TearDown
    // still runs and deletes the engine.
    ASSERT_EQ(engine_->Init(), 0);
    core_ = static_cast<SipEngineImpl*>(engine_)->core();
  }
  void TearDown() override { DeleteSipEngine(engine_); }

  SipEngine* engine_ = nullptr;
  CallCore* core_ = nullptr;
  EventObserver observer_;
};

TEST_F(EngineEvents, RegistrationStatesCarryTheirCodes) {
  // Codes depend on the state: {1, 0} arrives as 100, {2, 0} as 200 and {3, 7} as 99, while state
  // 4 passes 403 and -1 through. State 0 gives no event, so six calls leave five records.
  for (auto [state, code] : std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {3, 7}, {4, 403}, {4, -1}, {0, 5}})
    core_->callbacks.registration_state_changed(core_, nullptr, state, "text", code);
  EXPECT_EQ(observer_.registrations,
            (std::vector<std::pair<int, int>>{{1, 100}, {2, 200}, {3, 99}, {4, 403}, {4, -1}}));
}

TEST_F(EngineEvents, CompletedCallLogBecomesAReport) {
  std::string long_user(200, 'u');
  CallLog* log = call_log_new(CallIncoming, sal_address_new(("sip:" + long_user + "@127.0.0.1").c_str()),
                              sal_address_new("sip:1001@127.0.0.1"));
  call_log_completed(core_, log, CallSuccess, 0, 42);
  ASSERT_EQ(observer_.reports.size(), 1u);
  const std::string& report = observer_.reports[0];
  // The 200-character user is cut to 127 characters in the report, so the first 128 characters are
  // those plus the ">" added by the observer.
  EXPECT_EQ(report.substr(0, 128), std::string(127, 'u') + ">");
  EXPECT_NE(report.find(">1001 0 42 " + std::string(log->start_date)), std::string::npos);
}

TEST_F(EngineEvents, WithoutObserverNothingIsBuilt) {
  engine_->DeRegisterStateObserver();
  core_->callbacks.registration_state_changed(core_, nullptr, 2, "text", 0);
  // Both addresses are null here, so this log must also complete without a caller or callee to
  // read.
  call_log_completed(core_, call_log_new(CallOutgoing, nullptr, nullptr), CallSuccess, 0, 0);
  EXPECT_TRUE(observer_.registrations.empty());
  EXPECT_TRUE(observer_.reports.empty());
}

}  // namespace
