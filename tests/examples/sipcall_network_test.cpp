// sipcall across changes of network, in network namespaces the test makes itself (as root; the
// tests skip with the reason where namespaces cannot be made): a phone whose address moves while
// idle, whose link is down for 5 s and comes back with a new address, and whose address moves
// during a call; and, behind a home router that masquerades with nftables, a call with ICE through
// a coturn relay on the public side. The phone watches the network itself (no --local); every
// address lives only inside the namespaces.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/support/kamailio.h"
#include "testing/support/net_namespaces.h"
#include "testing/support/phone_networks.h"
#include "tests/deps/pjnath/turn_server.h"
#include "testing/support/sipcall_process.h"
#include "tests/examples/tone_wav.h"

namespace {

using testing_support::PhoneNetworks;
using testing_support::SipcallPlace;
using testing_support::SipcallProcess;
using testing_support::TempDir;
using Clock = std::chrono::steady_clock;

constexpr const char* kRegistered = "registration 2 200";

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Waits until the host printed `line` `count` times.
bool wait_count(const SipcallProcess& host, const std::string& line, int count, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 20) {
    if (host.count_lines(line) >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void print_figure(const char* what, double seconds) {
  std::printf("figure: %s: %.2f s\n", what, seconds);
  std::fflush(stdout);
}

class NetworkChange : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!networks_.start()) {
      if (!networks_.unavailable().empty()) GTEST_SKIP() << "no network namespaces here: " << networks_.unavailable();
      FAIL() << networks_.error();
    }
  }

  // The phone (1001) finds its address on the route to the service; it answers calls.
  int start_phone(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> arguments = {"--server", networks_.registrar(), "--user", "1001", "--answer",
                                          "--route-probe", PhoneNetworks::kServiceAddress};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return phone_.start("phone", "pw1001", arguments, {networks_.phone_side(), ""});
  }
  // The far phone (1002) stays on the service's side.
  int start_far(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"--server", networks_.registrar(), "--user", "1002"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return far_.start("far", "pw1002", all, {networks_.service_side(), PhoneNetworks::kServiceAddress});
  }
  // The registrar holds only the phone's binding at `address`.
  void expect_only_binding(const std::string& address, const std::string& old_address) {
    const std::string bindings = networks_.bindings();
    EXPECT_NE(std::string::npos, bindings.find("sip:1001@" + address)) << bindings;
    EXPECT_EQ(std::string::npos, bindings.find(old_address)) << bindings;
  }

  PhoneNetworks networks_;  // first: it goes after the hosts that run inside it
  SipcallProcess phone_;
  SipcallProcess far_;
};

TEST_F(NetworkChange, IdlePhoneRegistersFromItsNewAddressAndIsCalledThere) {
  ASSERT_GT(start_phone(), 0);
  ASSERT_TRUE(phone_.wait_line(kRegistered, 8000)) << phone_.log();
  EXPECT_NE(std::string::npos, networks_.bindings().find("sip:1001@10.77.0.2")) << networks_.bindings();

  const Clock::time_point moved = Clock::now();
  ASSERT_TRUE(networks_.move_phone("10.77.0.2", "10.77.0.3")) << networks_.error();
  ASSERT_TRUE(wait_count(phone_, kRegistered, 2, 10000)) << phone_.log();
  print_figure("idle move to the new registration", seconds_since(moved));
  expect_only_binding("10.77.0.3", "10.77.0.2");

  ASSERT_GT(start_far({"--call", "1001", "--hangup-after", "1"}), 0);
  EXPECT_EQ(0, far_.wait(20000)) << far_.log();
  EXPECT_EQ(0, phone_.wait(10000)) << phone_.log();
  EXPECT_TRUE(phone_.has_line("connected")) << phone_.log();
}

TEST_F(NetworkChange, LinkDownForFiveSecondsThenBackWithANewAddress) {
  ASSERT_GT(start_phone(), 0);
  ASSERT_TRUE(phone_.wait_line(kRegistered, 8000)) << phone_.log();

  const Clock::time_point down = Clock::now();
  ASSERT_TRUE(networks_.set_phone_link(false)) << networks_.error();
  ASSERT_TRUE(phone_.wait_line("registration 4 -1", 8000)) << phone_.log();
  EXPECT_TRUE(phone_.has_line("registration failed: network unreachable (code -1); the engine tries again"))
      << phone_.log();
  std::this_thread::sleep_until(down + std::chrono::seconds(5));
  ASSERT_TRUE(networks_.move_phone("10.77.0.2", "10.77.0.4")) << networks_.error();
  const Clock::time_point back = Clock::now();
  ASSERT_TRUE(networks_.set_phone_link(true)) << networks_.error();
  ASSERT_TRUE(wait_count(phone_, kRegistered, 2, 10000)) << phone_.log();
  print_figure("link back to the new registration", seconds_since(back));
  expect_only_binding("10.77.0.4", "10.77.0.2");
  phone_.stop();
}

// Each side plays a tone and records the other's; the phone's address moves 2 s into the call.
TEST_F(NetworkChange, CallFollowsThePhoneToItsNewAddressWithAudioBothWays) {
  TempDir dir;
  make_tone_wav(dir.file("tone_phone.wav"), 600);
  make_tone_wav(dir.file("tone_far.wav"), 1000);
  ASSERT_GT(start_far({"--answer", "--play", dir.file("tone_far.wav"), "--record", dir.file("heard_far.wav")}), 0);
  ASSERT_TRUE(far_.wait_line(kRegistered, 8000)) << far_.log();
  ASSERT_GT(phone_.start("phone", "pw1001",
                         {"--server", networks_.registrar(), "--user", "1001", "--call", "1002", "--route-probe",
                          PhoneNetworks::kServiceAddress, "--hangup-after", "12", "--play",
                          dir.file("tone_phone.wav"), "--record", dir.file("heard_phone.wav")},
                         {networks_.phone_side(), ""}),
            0);
  ASSERT_TRUE(phone_.wait_line("streams_running 0", 10000)) << phone_.log();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const Clock::time_point moved = Clock::now();
  ASSERT_TRUE(networks_.move_phone("10.77.0.2", "10.77.0.3")) << networks_.error();
  ASSERT_TRUE(phone_.wait_line("updated 0", 10000)) << phone_.log() << far_.log();
  print_figure("move in a call to the updated call", seconds_since(moved));
  EXPECT_EQ(0, phone_.wait(20000)) << phone_.log();
  EXPECT_EQ(0, far_.wait(10000)) << far_.log();
  EXPECT_TRUE(far_.has_line("updated_by_remote 0")) << far_.log();
  // The last seconds, well after the update: each side hears the other again.
  const double phone_end = wav_seconds(dir.file("heard_phone.wav"));
  const double far_end = wav_seconds(dir.file("heard_far.wav"));
  expect_tone(dir.file("heard_far.wav"), far_end - 2.0, 600, "the phone heard by the far side after the move");
  expect_tone(dir.file("heard_phone.wav"), phone_end - 2.0, 1000, "the far side heard by the phone after the move");
}

// Behind a home router: the phone's private network, the router masquerading its traffic with
// nftables and letting it reach only the service's servers, the service's network (kamailio and
// coturn) and a far phone's network beyond it. No direct path joins the phones: the audio goes
// through coturn's relay, which ICE finds.
class BehindNat : public ::testing::Test {
 protected:
  static constexpr const char* kService = "198.51.100.1";
  static constexpr const char* kFar = "203.0.113.2";

  void SetUp() override {
    if (!net_.add("lan")) GTEST_SKIP() << "no network namespaces here: " << net_.unavailable();
    ASSERT_TRUE(build_networks()) << net_.last_error();
    testing_support::KamailioOptions options;
    options.address = kService;
    options.run_in = net_.exec_prefix("service");
    ASSERT_TRUE(kamailio_.start(options)) << kamailio_.log();
    ASSERT_TRUE(turn_.start(kService, net_.exec_prefix("service"))) << turn_.log();
  }

  bool build_networks() {
    return net_.add("router") && net_.add("service") && net_.add("far") &&
           net_.link("lan", "lan0", "192.168.77.2/24", "router", "lan0", "192.168.77.1/24") &&
           net_.link("router", "wan0", "198.51.100.2/24", "service", "wan0", "198.51.100.1/24") &&
           net_.link("service", "far0", "203.0.113.1/24", "far", "far0", "203.0.113.2/24") &&
           net_.ip("lan", {"route", "add", "default", "via", "192.168.77.1"}) &&
           net_.ip("router", {"route", "add", "default", "via", kService}) &&
           net_.ip("far", {"route", "add", "default", "via", "203.0.113.1"}) && forward("router") &&
           forward("service") && masquerade();
  }
  bool forward(const std::string& name) {
    return net_.run(name, {"sysctl", "-q", "-w", "net.ipv4.ip_forward=1"});
  }
  bool masquerade() {
    const std::string rules = dir_.file("router.nft");
    std::ofstream(rules) << "table ip nat {\n"
                            "  chain post { type nat hook postrouting priority 100; oifname \"wan0\" masquerade; }\n"
                            "}\n"
                            "table ip filter {\n"
                            "  chain forward { type filter hook forward priority 0;\n"
                            "    iifname \"lan0\" ip daddr != "
                         << kService << " drop; }\n"
                                        "}\n";
    return net_.run("router", {"nft", "-f", rules});
  }
  std::vector<std::string> ice_options() const {
    return {"--ice", "--stun", turn_.address(), "--turn", turn_.address(), "--turn-user",
            pjnath_testing::TurnServer::kUser};
  }

  TempDir dir_;
  testing_support::NetNamespaces net_;  // before the programs: it goes after them
  testing_support::Kamailio kamailio_;
  pjnath_testing::TurnServer turn_;
};

TEST_F(BehindNat, CallWithIceThroughTheRelayCarriesAudioBothWays) {
  make_tone_wav(dir_.file("tone_phone.wav"), 600);
  make_tone_wav(dir_.file("tone_far.wav"), 1000);
  const std::vector<std::string> turn_password = {std::string("SIPCALL_TURN_PASSWORD=") +
                                                  pjnath_testing::TurnServer::kPassword};
  SipcallProcess far, phone;
  std::vector<std::string> far_arguments = {"--server", kamailio_.address(), "--user", "1002", "--answer",
                                            "--play", dir_.file("tone_far.wav"), "--record", dir_.file("heard_far.wav")};
  const std::vector<std::string> ice = ice_options();
  far_arguments.insert(far_arguments.end(), ice.begin(), ice.end());
  ASSERT_GT(far.start("far", "pw1002", far_arguments, {net_.exec_prefix("far"), kFar}, turn_password), 0);
  ASSERT_TRUE(far.wait_line(kRegistered, 8000)) << far.log() << kamailio_.log();
  std::vector<std::string> phone_arguments = {"--server", kamailio_.address(), "--user", "1001", "--call", "1002",
                                              "--route-probe", kService, "--hangup-after", "5",
                                              "--play", dir_.file("tone_phone.wav"), "--record",
                                              dir_.file("heard_phone.wav")};
  phone_arguments.insert(phone_arguments.end(), ice.begin(), ice.end());
  ASSERT_GT(phone.start("phone", "pw1001", phone_arguments, {net_.exec_prefix("lan"), ""}, turn_password), 0);
  EXPECT_EQ(0, phone.wait(30000)) << phone.log() << far.log();
  EXPECT_EQ(0, far.wait(10000)) << far.log();
  EXPECT_TRUE(phone.has_line("media_streams_connected 1")) << phone.log();
  EXPECT_TRUE(far.has_line("media_streams_connected 1")) << far.log();
  const double phone_end = wav_seconds(dir_.file("heard_phone.wav"));
  const double far_end = wav_seconds(dir_.file("heard_far.wav"));
  expect_tone(dir_.file("heard_far.wav"), far_end - 2.0, 600, "the phone behind the router heard by the far side");
  expect_tone(dir_.file("heard_phone.wav"), phone_end - 2.0, 1000, "the far side heard behind the router");
}

}  // namespace
