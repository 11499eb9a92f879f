// The call core's creation, its local-address check on the stepped clock, transports, call logs.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "SipEngine/core/call_core.h"
#include "SipEngine/sal/media_description.h"
#include "platform/foundation/clock.h"
#include "testing/support/ports.h"

namespace {

// The callbacks are plain functions without a fixture to write to, so both records are file-wide.
// SetUp empties them before it makes a core, which keeps the events of the creation itself visible
// to the test.
std::vector<std::string> log_lines;
std::vector<std::string> events;  // "state 1 Starting up", "status Ready", "warning ...", "log"

// A line longer than 511 characters is cut here, so logged() could not match its full text.
void collect_log(int, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  log_lines.emplace_back(text);
}

// Compares whole lines, not parts of them: the expected text must be exact down to its numbers.
bool logged(const std::string& line) {
  for (const auto& l : log_lines)
    if (l == line) return true;
  return false;
}

void on_global_state(CallCore*, int state, const char* text) {
  events.push_back("state " + std::to_string(state) + " " + text);
}
void on_status(CallCore*, const char* text) { events.push_back(std::string("status ") + text); }
void on_warning(CallCore*, const char* text) { events.push_back(std::string("warning ") + text); }
void on_call_log(CallCore*, CallLog*) { events.push_back("log"); }

// The route probe, as the test wants it.
struct Probe {
  int calls = 0;
  int result = 0;
  std::string address = "192.0.2.10";  // nothing is ever sent to it
} probe;

int fake_probe(int, char* out) {
  probe.calls++;
  // The bound assumes that the caller's buffer holds at least 64 bytes, terminator included.
  std::snprintf(out, 64, "%s", probe.result == 0 ? probe.address.c_str() : "127.0.0.1");
  return probe.result;
}

// Codecs a provider offers; comfort noise, linear PCM, stereo and unreadable ones are skipped.
struct TestCodec {
  const char* name;
  int number, rate, channels, bitrate;
};
// Of these six only PCMU and GSM should survive. CN is noise, L16 is linear, opus has two
// channels, and the null name stands for a codec that cannot be read.
const TestCodec codecs[] = {{"PCMU", 0, 8000, 1, 64000}, {"CN", 13, 8000, 1, 0},     {"L16", 11, 44100, 1, 0},
                            {"opus", 96, 48000, 2, 0},    {nullptr, 0, 0, 0, 0},      {"GSM", 3, 8000, 1, 13200}};

// Must equal the number of entries in codecs, since codec_info uses the index without checking it.
int codec_count(DataProvider*) { return 6; }
int codec_info(DataProvider*, int index, const char** name, int* number, int* rate, int* channels, int* bitrate) {
  const TestCodec& c = codecs[index];
  // Fails before any output is written, so the caller's variables keep what they held.
  if (!c.name) return -1;
  *name = c.name;
  *number = c.number;
  *rate = c.rate;
  *channels = c.channels;
  *bitrate = c.bitrate;
  return 0;
}
DataProvider audio_provider{codec_count, codec_info, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr,     MediaAudio, nullptr};

class CallCoreTest : public ::testing::Test {
 protected:
  // Runs once, ahead of the first SetUp, so the provider is already there when the first core is
  // made.
  static void SetUpTestSuite() { core_register_data_provider(&audio_provider); }

  void SetUp() override {
    log_lines.clear();
    events.clear();
    probe = Probe{};
    // The stepped clock goes in before core_new, so that the core never mixes real times with
    // stepped ones. From here on time moves only in pass_after.
    platform::clock_use_virtual();
    engine_log_set_handler(collect_log);
    engine_log_set_level_mask(31);
    core_set_local_ip_probe(fake_probe);
    // The braces set every callback to null; only the four assigned below report to the test.
    CoreCallbacks callbacks{};
    callbacks.global_state_changed = on_global_state;
    callbacks.display_status = on_status;
    callbacks.display_warning = on_warning;
    callbacks.call_log_updated = on_call_log;
    core_ = core_new(&callbacks, this);
    // A fatal failure in SetUp makes gtest skip the test body, so the tests may use core_ without
    // checking it.
    ASSERT_NE(core_, nullptr);
    SipTransports ports;
    // Moves the core off its default port to a free one, so that tests running side by side do not
    // collide.
    ports.udp = testing_support::free_udp_port();
    core_set_sip_transports(core_, &ports);
  }

  void TearDown() override {
    // The core goes while its log handler and the stepped clock are still in place. The settings
    // reset after it are process-wide and would otherwise reach later tests.
    core_destroy(core_);
    core_set_local_ip_probe(nullptr);
    engine_log_set_handler(nullptr);
    engine_log_set_level_mask(24);
    platform::clock_use_real();
  }

  // The core sees the whole jump in a single pass: pass_after(5000) is one core_iterate, not one
  // for each second.
  void pass_after(int64_t ms) {
    platform::clock_advance_ms(ms);
    core_iterate(core_);
  }

  CallCore* core_ = nullptr;
};

TEST_F(CallCoreTest, CreationReachesReadyWithItsDefaults) {
  // Another test's core may hold port 5060 when this one starts on it: its warning is not ours.
  std::vector<std::string> steps;
  // With position 0, rfind can match only at the start of the text, which makes this a prefix
  // test.
  for (const auto& event : events)
    if (event.rfind("warning ", 0) != 0) steps.push_back(event);
  EXPECT_EQ(steps, (std::vector<std::string>{"state 1 Starting up", "status Ready", "state 2 Ready"}));
  EXPECT_EQ(core_->global_state, GlobalOn);
  // The contact still names port 5060, although SetUp has already moved the UDP transport
  // elsewhere.
  EXPECT_STREQ(core_->contact, "sip:guest@127.0.0.1:5060");
  EXPECT_EQ(core_->incoming_call_timeout, 30);
  EXPECT_EQ(core_->keepalive_period, 30000u);
  EXPECT_EQ(core_->max_call_logs, 15);
  EXPECT_EQ(core_get_presence_status(core_), 1u);
  EXPECT_TRUE(core_get_use_rfc2833(core_));
  EXPECT_FALSE(core_get_use_sip_info(core_));
  EXPECT_EQ(core_get_audio_rtp_base_port(core_), 64050u);
  // No pass has run yet, so the probe was not asked and the network counts as down.
  EXPECT_FALSE(core_get_network_reachable(core_));
  EXPECT_EQ(core_get_user_data(core_), this);
}

TEST_F(CallCoreTest, CodecsComeFromTheProvidersWithoutNoiseLinearOrStereo) {
  std::vector<std::string> names;
  for (const bctbx_list_t* it = core_payload_list(); it; it = it->next) {
    auto* payload = static_cast<PayloadType*>(it->data);
    names.push_back(std::string(payload->mime_type) + "/" + std::to_string(payload_type_get_number(payload)));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"PCMU/0", "GSM/3"}));
  EXPECT_STREQ(rtp_profile_get_payload(core_payload_table(), 3)->mime_type, "GSM");
  // The bitrate is logged in thousands: 64000 becomes 64 k.
  EXPECT_TRUE(logged("Add DataProvider[0] Audio codec PCMU/8000 pt 0, 64 k"));
}

TEST_F(CallCoreTest, DestructionReportsOff) {
  core_destroy(core_);
  // TearDown destroys whatever core_ holds; null keeps it from destroying the same core twice.
  core_ = nullptr;
  EXPECT_EQ(events.back(), "state 0 Off");
}

// The first pass probes at once. At 4000 ms the count is still 1, at 5000 ms it becomes 2, and the
// failing probe at 10000 ms takes the network down.
TEST_F(CallCoreTest, LocalAddressCheckRunsEveryFiveSeconds) {
  core_iterate(core_);
  EXPECT_EQ(probe.calls, 1);
  EXPECT_TRUE(logged("New local ip address is 192.0.2.10"));
  EXPECT_TRUE(logged("Network state is now [UP]"));
  EXPECT_TRUE(core_get_network_reachable(core_));
  pass_after(4000);
  EXPECT_EQ(probe.calls, 1);
  // Without this the UP line of the first pass would still be found below. An unchanged address
  // must not report UP again.
  log_lines.clear();
  pass_after(1000);
  EXPECT_EQ(probe.calls, 2);
  EXPECT_FALSE(logged("Network state is now [UP]"));
  probe.result = -1;
  pass_after(5000);
  EXPECT_TRUE(logged("Network state is now [DOWN]"));
  EXPECT_FALSE(core_get_network_reachable(core_));
}

// A phone that moves between networks keeps its network up but must re-register from the new one.
TEST_F(CallCoreTest, NewAddressWhileUpReopensTransportsAndReregisters) {
  core_iterate(core_);
  // Drops the lines of the first address, so that the checks below see only what the change
  // caused.
  log_lines.clear();
  probe.address = "192.0.2.11";
  pass_after(5000);
  EXPECT_TRUE(logged("New local ip address is 192.0.2.11"));
  EXPECT_TRUE(logged("invalidate registers, reregister all account !"));
  EXPECT_FALSE(logged("Network state is now [UP]"));
  EXPECT_TRUE(core_get_network_reachable(core_));
  EXPECT_STREQ(core_->local_ip, "192.0.2.11");
}

// The probe succeeds here, with result 0; it is the loopback address alone that keeps the network
// down.
TEST_F(CallCoreTest, LoopbackOnlyCountsAsDown) {
  probe.address = "127.0.0.1";
  core_iterate(core_);
  EXPECT_FALSE(core_get_network_reachable(core_));
  EXPECT_FALSE(logged("Network state is now [UP]"));
}

TEST_F(CallCoreTest, SettingReachabilityStopsTheAutomaticCheck) {
  core_set_network_reachable(core_, true);
  EXPECT_TRUE(logged("Disabling automatic network state monitoring"));
  EXPECT_TRUE(core_get_network_reachable(core_));
  core_set_network_reachable(core_, false);
  EXPECT_FALSE(core_get_network_reachable(core_));
  // Three passes cover 18 seconds, enough for several automatic checks, yet the probe is never
  // called.
  for (int i = 0; i < 3; ++i) pass_after(6000);
  EXPECT_EQ(probe.calls, 0);
  EXPECT_FALSE(core_get_network_reachable(core_));
}

TEST_F(CallCoreTest, TransportsOpenOnlyWhenTheyChange) {
  SipTransports ports;
  core_get_sip_transports(core_, &ports);
  EXPECT_TRUE(testing_support::wait_udp_bound(ports.udp, 2000));
  log_lines.clear();
  // The same ports again: nothing may be reopened, as that would make all accounts register anew.
  core_set_sip_transports(core_, &ports);
  EXPECT_FALSE(logged("invalidate registers, reregister all account !"));
  ports.udp = testing_support::free_udp_port();
  core_set_sip_transports(core_, &ports);
  EXPECT_TRUE(logged("invalidate registers, reregister all account !"));
  EXPECT_TRUE(testing_support::wait_udp_bound(ports.udp, 2000));
  EXPECT_EQ(core_get_sip_port(core_), ports.udp);
  EXPECT_GE(core_get_sip_socket(core_), 0);
}

TEST_F(CallCoreTest, BusyPortIsReported) {
  int taken = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Binding to every local address leaves the core no address on which this port is still free.
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  SipTransports ports;
  ports.udp = testing_support::free_udp_port();
  address.sin_port = htons(static_cast<uint16_t>(ports.udp));
  ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  core_set_sip_transports(core_, &ports);
  std::string text = "Could not start udp transport on port " + std::to_string(ports.udp) +
                     ", maybe this port is already used.";
  EXPECT_EQ(events.back(), "warning " + text);
  // The port is held until close below, so a restart meets the same conflict and returns an error.
  EXPECT_EQ(core_restart_transports(core_), -1);
  close(taken);
}

// Durations 0 to 15 number the sixteen logs. The list has the newest first, so its head is 15 and
// its tail is 1: the log with duration 0 was dropped. Each completion is still reported, sixteen
// in all.
TEST_F(CallCoreTest, CallLogsKeepTheNewestFifteen) {
  for (int i = 0; i < 16; ++i) {
    CallLog* log = call_log_new(CallOutgoing, sal_address_new("sip:1001@127.0.0.1"),
                                sal_address_new(("sip:" + std::to_string(i) + "@127.0.0.1").c_str()));
    call_log_completed(core_, log, CallSuccess, 0, static_cast<unsigned>(i));
  }
  const bctbx_list_t* logs = core_get_call_logs(core_);
  ASSERT_EQ(bctbx_list_size(logs), 15u);
  EXPECT_EQ(static_cast<CallLog*>(logs->data)->duration, 15u);
  EXPECT_EQ(static_cast<CallLog*>(bctbx_list_last_elem(logs)->data)->duration, 1u);
  EXPECT_EQ(std::count(events.begin(), events.end(), "log"), 16);
}

TEST_F(CallCoreTest, MissedCallsAreCounted) {
  CallLog* log = call_log_new(CallIncoming, sal_address_new("sip:1002@127.0.0.1"), sal_address_new("sip:1001@127.0.0.1"));
  log->status = CallMissed;
  call_log_completed(core_, log, CallMissed, 0, 0);
  EXPECT_EQ(core_get_missed_calls_count(core_), 1);
  EXPECT_EQ(log->status, CallMissed);
  EXPECT_NE(std::find(events.begin(), events.end(), "status You have missed 1 calls."), events.end());
  // Ten characters of date, a space and five of time make 16.
  EXPECT_EQ(std::strlen(log->start_date), 16u);  // "%Y-%m-%d %H:%M"
}

TEST_F(CallCoreTest, UserAgentTextsAreCut) {
  std::string long_name(100, 'n');
  core_set_user_agent(core_, long_name.c_str(), "iOS");
  // Of 100 characters 63 are kept, while the short version text comes back whole.
  EXPECT_EQ(std::strlen(core_get_user_agent_name()), 63u);
  EXPECT_STREQ(core_get_user_agent_version(), "iOS");
}

}  // namespace
