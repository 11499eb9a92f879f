// Requests to a domain go where its NAPTR and SRV records say, asked of a DNS responder of our own
// on 127.0.0.1 that serves a test domain with two SIP servers; and the failovers from the first
// server to the second.
#include <ctime>
#include <sched.h>

#include <eXosip2/eXtl.h>
#include <gtest/gtest.h>

#include "raw_peer.h"
#include "stack_fixture.h"
#include "testing/support/kamailio.h"
#include "trace_capture.h"

namespace exosip_test {
namespace {

using testing_support::PeerProcess;
using testing_support::TempDir;

struct Zone {
  bool naptr = true;  // false: the SRV records stand under _sip._udp of the domain
  std::string first_address = "127.0.0.1";
  int first_port = 0;
  int second_port = 0;
};

std::string zone_json(const Zone& zone) {
  const std::string srv_name = zone.naptr ? "_sip._udp.servers.test.example" : "_sip._udp.test.example";
  std::string json = "{";
  if (zone.naptr) {
    // The better-ordered record is for TCP, which this stack does not speak.
    json += R"("test.example": {"NAPTR": [[5, 10, "s", "SIP+D2T", "", "_sip._tcp.test.example"],
                                          [10, 10, "s", "SIP+D2U", "", ")" + srv_name + R"("]]},)";
  } else {
    json += R"("test.example": {},)";
  }
  // The answer lists the worse server first: the order is the priorities', not the answer's.
  json += "\"" + srv_name + R"(": {"SRV": [[20, 0, )" + std::to_string(zone.second_port) +
          R"(, "sip2.test.example"], [10, 0, )" + std::to_string(zone.first_port) + R"(, "sip1.test.example"]]},
    "_sip._tcp.test.example": {"SRV": [[1, 0, 5999, "sip1.test.example"]]},
    "sip1.test.example": {"A": [")" + zone.first_address + R"("]},
    "sip2.test.example": {"A": ["127.0.0.1"]}})";
  return json;
}

std::string first_register_text() {
  return "REGISTER sip:test.example SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bKage\r\n"
         "From: <sip:1001@test.example>;tag=1\r\nTo: <sip:1001@test.example>\r\nCall-ID: age@test\r\n"
         "CSeq: 1 REGISTER\r\nContent-Length: 0\r\n\r\n";
}

class DnsResponder {
 public:
  explicit DnsResponder(const Zone& zone) {
    port_ = testing_support::free_udp_port();
    started_ = process_.start({"python3", testing_support::testing_file("dns/dns_responder.py"), "--port",
                               std::to_string(port_), "--zone", zone_json(zone)},
                              dir_.file("dns.log")) &&
               testing_support::wait_udp_bound_by(process_.pid(), port_, 5000);
    eXosip_set_name_servers(("127.0.0.1:" + std::to_string(port_)).c_str());
  }
  ~DnsResponder() {
    eXosip_set_name_servers(nullptr);
    process_.stop();
  }
  bool started() const { return started_; }
  std::string questions() const { return process_.log(); }

 private:
  TempDir dir_{"exosip-dns"};
  PeerProcess process_;
  int port_ = 0;
  bool started_ = false;
};

class SrvResolutionTest : public StackTest {
 protected:
  int register_to(const std::string& proxy) {
    return locked([&] {
      osip_message_t* reg = nullptr;
      const int rid = eXosip_register_build_initial_register("sip:1001@test.example", proxy.c_str(),
                                                             contact_uri("1001").c_str(), 300, &reg);
      if (rid > 0 && eXosip_register_send_register(rid, reg) != 0) return -1;
      return rid;
    });
  }

  // The server answers the REGISTER it got with 200, and the stack reports the success.
  void expect_registered_through(RawPeer& server, const DnsResponder& dns) {
    const std::string request = server.receive(3000);
    ASSERT_FALSE(request.empty()) << dns.questions() << trace_.text();
    EXPECT_EQ(0u, request.rfind("REGISTER sip:test.example SIP/2.0\r\n", 0)) << request;
    ASSERT_TRUE(server.send_to(port(), answer_for(request, "200 OK")));
    EXPECT_TRUE(wait_for(EXOSIP_REGISTRATION_SUCCESS, 3000));
  }

  TraceCapture trace_;
};

class SrvOrderTest : public SrvResolutionTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SrvOrderTest, RegisterGoesToTheBestUdpServerOfTheDomain) {
  RawPeer first;
  RawPeer second;
  Zone zone;
  zone.naptr = GetParam();
  zone.first_port = first.port();
  zone.second_port = second.port();
  DnsResponder dns(zone);
  ASSERT_TRUE(dns.started()) << dns.questions();
  ASSERT_GT(register_to("sip:test.example"), 0);
  expect_registered_through(first, dns);
  EXPECT_EQ("", second.receive(0));

  const std::string questions = dns.questions();
  const std::string srv_name = GetParam() ? "_sip._udp.servers.test.example" : "_sip._udp.test.example";
  EXPECT_LT(questions.find("QUERY test.example NAPTR"), questions.find("QUERY " + srv_name + " SRV")) << questions;
  EXPECT_EQ(std::string::npos, questions.find("_sip._tcp")) << questions;
}

INSTANTIATE_TEST_SUITE_P(Naptr, SrvOrderTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "NaptrNamesTheSrv" : "NoNaptr"; });

TEST_F(SrvResolutionTest, AnAddressWithPortAsksNoServiceRecords) {
  RawPeer first;
  Zone zone;
  zone.first_port = first.port();
  DnsResponder dns(zone);
  ASSERT_TRUE(dns.started());
  ASSERT_GT(register_to("sip:sip1.test.example:" + std::to_string(first.port())), 0);
  const std::string request = first.receive(3000);
  ASSERT_FALSE(request.empty()) << dns.questions();
  EXPECT_EQ(std::string::npos, dns.questions().find("NAPTR"));
  EXPECT_EQ(std::string::npos, dns.questions().find("SRV"));
}

TEST_F(SrvResolutionTest, ANameThatDoesNotResolveFailsTheRequestAtOnce) {
  DnsResponder dns(Zone{});
  ASSERT_TRUE(dns.started());
  const auto start = std::chrono::steady_clock::now();
  ASSERT_GT(register_to("sip:nowhere.test.example"), 0);
  Event failure = wait_for(EXOSIP_REGISTRATION_FAILURE, 5000);
  ASSERT_TRUE(failure) << trace_.text();
  EXPECT_EQ(0, status_of(failure));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "not the transaction's time-out";
}

// The REGISTER failover runs on a send made 11 or 12 s after the transaction began; the
// transaction times out at 10 s, so only a transaction of the test's own reaches that age.
TEST_F(SrvResolutionTest, RegisterUnansweredAfterElevenSecondsMovesToTheNextServer) {
  RawPeer first;
  RawPeer second;
  Zone zone;
  zone.first_port = first.port();
  zone.second_port = second.port();
  DnsResponder dns(zone);
  ASSERT_TRUE(dns.started());
  ASSERT_GT(register_to("sip:test.example"), 0);
  expect_registered_through(first, dns);

  osip_message_t* reg = nullptr;
  osip_message_init(&reg);
  const std::string text = first_register_text();
  ASSERT_EQ(0, osip_message_parse(reg, text.data(), text.size()));
  osip_message_t* answer = nullptr;
  osip_message_init(&answer);
  struct Case {
    int age_s;
    bool answered;
    int result;
  };
  // In order: only the unanswered one at 11 s moves on; at 12 s no server is left to move to.
  const Case cases[] = {{10, false, 0}, {13, false, 0}, {11, true, 0}, {11, false, 1}, {12, false, 0}};
  for (const Case& test : cases) {
    osip_transaction_t tr{};
    tr.birth_time = time(nullptr) - test.age_s;
    tr.last_response = test.answered ? answer : nullptr;
    EXPECT_EQ(test.result, locked([&] { return udp_tl_after_send(&tr, reg, "test.example", 5060, 1); }))
        << test.age_s << " s, answered " << test.answered;
  }
  EXPECT_EQ(1u, trace_.count("Doing failover: sip1.test.example:" + std::to_string(first.port()) +
                             "->sip2.test.example:" + std::to_string(second.port()) + "\n"));
  EXPECT_EQ(2u, trace_.count("not yet answered\n"));
  osip_message_free(answer);
  osip_message_free(reg);
}

// A network namespace of the test's own where 127.0.0.2 is refused by a "prohibit" route: a
// send there fails at once, as to a server the network cannot reach.
bool enter_namespace_refusing(const std::string& address, std::string* why) {
  if (unshare(CLONE_NEWNET) != 0) {
    *why = std::string("cannot make a network namespace: ") + strerror(errno);
    return false;
  }
  TempDir dir{"exosip-netns"};
  if (testing_support::run_to_completion({"ip", "link", "set", "lo", "up"}, dir.file("ip.log"), 5000) != 0 ||
      testing_support::run_to_completion({"ip", "route", "add", "table", "local", "prohibit", address + "/32"},
                                         dir.file("ip.log"), 5000) != 0) {
    *why = "cannot set up the namespace's loopback";
    return false;
  }
  return true;
}

class SrvFailoverTest : public SrvResolutionTest {
 protected:
  void SetUp() override {
    std::string why;
    // Threads made from here on (the stack's worker, the resolver, the peers) share it.
    if (!entered_ && !(entered_ = enter_namespace_refusing("127.0.0.2", &why))) GTEST_SKIP() << why;
    SrvResolutionTest::SetUp();
  }
  static bool entered_;
};
bool SrvFailoverTest::entered_ = false;

TEST_F(SrvFailoverTest, AFailedSendMovesToTheNextServer) {
  RawPeer second;
  Zone zone;
  zone.first_address = "127.0.0.2";
  zone.first_port = 5999;
  zone.second_port = second.port();
  DnsResponder dns(zone);
  ASSERT_TRUE(dns.started());
  ASSERT_GT(register_to("sip:test.example"), 0);
  expect_registered_through(second, dns);
  EXPECT_EQ(1u, trace_.count("Doing failover: sip1.test.example:5999->sip2.test.example:" +
                             std::to_string(second.port()) + "\n"));
}

}  // namespace
}  // namespace exosip_test
