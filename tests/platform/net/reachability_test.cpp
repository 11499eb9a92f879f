/*
 * Checks that a setting overrides the network probe, and that without it a loopback address counts
 * as reachable over Wi-Fi. The setting is process-wide, so the first test removes it at the end;
 * left in place it would decide the loopback result too.
 */
#include "platform/net/reachability.h"

#include <gtest/gtest.h>

#include "platform/foundation/settings.h"

namespace {

using platform::net::NetworkStatus;
using platform::net::Reachability;

TEST(Reachability, SettingDecidesWithoutLookingOutside) {
  const std::pair<const char*, NetworkStatus> cases[] = {{"none", NetworkStatus::NotReachable},
                                                         {"wifi", NetworkStatus::ReachableViaWiFi},
                                                         {"cellular", NetworkStatus::ReachableViaWWAN}};
  for (const auto& [value, expected] : cases) {
    platform::Settings::shared().set("network.reachability", value);
    // Names under .invalid never resolve, so a reachable status here can come only from the
    // setting.
    EXPECT_EQ(Reachability::for_host("probe.invalid").current_status(), expected) << value;
  }
  platform::Settings::shared().remove("network.reachability");
}

// Only loopback: a test never sends a lookup or a packet outside.
TEST(Reachability, LoopbackHostIsReachable) {
  EXPECT_EQ(Reachability::for_host("127.0.0.1").current_status(), NetworkStatus::ReachableViaWiFi);
}

}  // namespace
