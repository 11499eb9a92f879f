// Subscriptions others open with one core, from a sipp subscriber: an unknown user is accepted
// and notified, refreshes and ends its subscription; a friend's policy decides what its NOTIFY
// says; a subscriber record accepted once is accepted again, one refused once is refused again
// (403), one kept waiting gets nothing.
#include <gtest/gtest.h>

#include "SipEngine/core/friend.h"
#include "testing/support/files.h"
#include "testing/support/kamailio.h"
#include "tests/SipEngine/core/core_fixture.h"
#include "tests/SipEngine/core/messaging_test_support.h"

namespace {

using testing_support::PeerProcess;
using testing_support::TempDir;
using testing_support::read_file;

class SubscriptionPolicyTest : public ::testing::Test {
 protected:
  SubscriptionPolicyTest() {
    sipp_port_ = testing_support::free_udp_port();
    core_.core->callbacks.new_subscription_request = [](CallCore* core, Friend* record, const char*) {
      static_cast<SubscriptionPolicyTest*>(core_get_user_data(core))->requests_.push_back(record);
    };
    // The fixture's callbacks find it through the core's user data: this test takes its place.
    core_.core->user_data = this;
    core_.core->callbacks.registration_state_changed = nullptr;
  }
  // The sipp subscriber's own address, as a friend would have it.
  std::string subscriber() const { return "sip:sipp@127.0.0.1:" + std::to_string(sipp_port_); }

  // Runs one subscriber scenario against the core; sipp's exit code.
  int run(const std::string& scenario) {
    PeerProcess sipp;
    const std::string name = scenario.substr(0, scenario.find('.'));
    if (!sipp.start({"timeout", "20", "sipp", "127.0.0.1:" + std::to_string(core_.sip_port()), "-sf",
                     testing_support::testing_file("sipp/messaging/" + scenario), "-s", "1001", "-i", "127.0.0.1",
                     "-p", std::to_string(sipp_port_), "-m", "1", "-nostdin", "-trace_err", "-error_file",
                     dir_.file(name + ".err"), "-trace_msg", "-message_file", dir_.file(name + ".msg")},
                    dir_.file(name + ".log")))
      return -1;
    const int code = core_.iterate_until_exit(&sipp, 10000);
    log_ = sipp.log() + read_file(dir_.file(name + ".err"));
    messages_ = read_file(dir_.file(name + ".msg"));
    return code;
  }

  CoreFixture core_;
  TempDir dir_;
  int sipp_port_ = 0;
  std::vector<Friend*> requests_;
  std::string log_;
  std::string messages_;
};

TEST_F(SubscriptionPolicyTest, UnknownUserIsAcceptedNotifiedRefreshedAndClosed) {
  ASSERT_EQ(0, run("subscriber_uac.xml")) << log_ << messages_;
  ASSERT_EQ(1u, requests_.size());
  EXPECT_EQ(SubscribeAccept, friend_get_policy(requests_[0]));
  EXPECT_EQ(nullptr, requests_[0]->in_subscription);  // closed by the un-SUBSCRIBE
  EXPECT_EQ(1u, bctbx_list_size(core_.core->subscribers));
  EXPECT_NE(std::string::npos, messages_.find("<basic>open</basic>")) << messages_;  // we are online
  EXPECT_EQ(nullptr, core_.core->sal->in_subscriptions);
}

TEST_F(SubscriptionPolicyTest, FriendPolicyDecidesTheNotifiedStatus) {
  for (int policy : {SubscribeAccept, SubscribeDeny}) {
    SCOPED_TRACE(subscribe_policy_name(policy));
    Friend* buddy = friend_new(subscriber().c_str());
    friend_enable_subscribe(buddy, false);
    friend_set_policy(buddy, policy);
    ASSERT_EQ(0, core_add_friend(core_.core, buddy));
    ASSERT_EQ(0, run("subscriber_uac.xml")) << log_ << messages_;
    const std::string first_notify = messages_.substr(0, messages_.find("CSeq: 2 SUBSCRIBE"));
    EXPECT_NE(std::string::npos,
              first_notify.find(policy == SubscribeAccept ? "<basic>open</basic>" : "<basic>closed</basic>"))
        << first_notify;
    EXPECT_TRUE(requests_.empty());
    core_remove_friend(core_.core, buddy);
  }
}

// A subscriber record accepted once that subscribes afresh (after its own restart, say) is
// answered 202 and notified at once, with no second record.
TEST_F(SubscriptionPolicyTest, AcceptedSubscriberSubscribingAgainIsAnsweredAndNotified) {
  ASSERT_EQ(0, run("subscriber_uac.xml")) << log_ << messages_;
  ASSERT_EQ(0, run("subscriber_uac.xml")) << log_ << messages_;
  EXPECT_NE(std::string::npos, messages_.find("<basic>open</basic>")) << messages_;
  EXPECT_EQ(1u, requests_.size());
  EXPECT_EQ(1u, bctbx_list_size(core_.core->subscribers));
}

TEST_F(SubscriptionPolicyTest, RefusedSubscriberIsRefusedAgainAndWaitingOneGetsNoAnswer) {
  ASSERT_EQ(0, run("subscriber_uac.xml")) << log_;
  ASSERT_EQ(1u, requests_.size());
  // An accepted subscriber subscribing afresh is answered at once (the waiting run fails).
  EXPECT_NE(0, run("subscribe_unanswered_uac.xml"));
  EXPECT_NE(std::string::npos, messages_.find("SIP/2.0 202")) << messages_;
  friend_set_policy(requests_[0], SubscribeDeny);
  EXPECT_EQ(0, run("subscribe_refused_uac.xml")) << log_ << messages_;
  friend_set_policy(requests_[0], SubscribeWait);
  EXPECT_EQ(0, run("subscribe_unanswered_uac.xml")) << log_ << messages_;
  EXPECT_EQ(1u, requests_.size());
}

}  // namespace
