#pragma once
// What every screen test against the account-server simulator on 127.0.0.1 shares, besides a
// contacts database of its own: the suite's simulator (each fixture seeds its own), reset for
// each test; the requests since the test began; the alerts shown; and the main run loop, stepped
// on the virtual clock.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "account_server_peer.h"
#include "contacts_fixture.h"
#include "platform/foundation/run_loop.h"
#include "platform/uikit/alert_view.h"

namespace app_test {

// The account every suite seeds.
inline constexpr const char* kNumber = "13912345678";
inline constexpr const char* kPassword = "pw123456";

class ServerScreenFixture : public ContactsFixture {
 protected:
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }

  void SetUp() override {
    ContactsFixture::SetUp();
    ASSERT_TRUE(server->running()) << server->log();
    server->set_control({});
    requests_before = server->requests().size();
  }

  static void step(double seconds) { platform::RunLoop::main().run_for(seconds); }
  static bool wait_for(const std::function<bool()>& done) { return platform::RunLoop::main().run_until(done, 15); }

  std::vector<RecordedRequest> new_requests() const {
    auto all = server->requests();
    return {all.begin() + static_cast<long>(requests_before), all.end()};
  }
  // The shown alerts as "title/message/first button", oldest first.
  static std::vector<std::string> alerts() {
    std::vector<std::string> out;
    for (const auto& alert : ui::AlertView::shown())
      out.push_back(alert->title + "/" + alert->message + "/" + alert->button_titles().front());
    return out;
  }

  static inline AccountServerPeer* server = nullptr;
  size_t requests_before = 0;
};

}  // namespace app_test
