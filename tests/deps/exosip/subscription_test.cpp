// Subscriptions and publications against sipp: our SUBSCRIBE refreshed and ended by the
// notifier or by our un-SUBSCRIBE, a peer's subscription expiring, our PUBLISH refreshed and
// published afresh after 412.
#include <cstring>

#include <gtest/gtest.h>

#include "call_driver.h"

namespace exosip_test {
namespace {

using testing_support::PeerProcess;
using testing_support::TempDir;

// Holds one subscription or publication dialog with a sipp scenario. start must come first: it
// picks sipp_port_, which sipp_uri and through it subscribe_to_notifier put into the addresses.
class SubscriptionTest : public StackTest {
 protected:
  void start(const std::string& scenario, bool client) {
    sipp_port_ = testing_support::free_udp_port();
    // As a client sipp sends the first request and needs the stack's address. As a server it gets
    // no target and waits for ours.
    const std::string target = client ? "127.0.0.1:" + std::to_string(port()) : "";
    ASSERT_TRUE(start_sipp(sipp_, "dialogs/" + scenario, sipp_port_, target, {"-s", "presentity"},
                           dir_.file("sipp.log")));
  }
  // Our SUBSCRIBE for presence, 4 s, to the sipp notifier; its sid.
  int subscribe_to_notifier() {
    return locked([&] {
      osip_message_t* subscribe = nullptr;
      // The sid comes from the send; an error from the build or the send takes its place as a
      // value that is not positive, so one check of sid > 0 covers both.
      int err = eXosip_subscribe_build_initial_request(&subscribe, sipp_uri("notifier").c_str(),
                                                       "<sip:caller@127.0.0.1>", nullptr, "presence", 4);
      return err != 0 ? err : eXosip_subscribe_send_initial_request(subscribe);
    });
  }
  std::string sipp_uri(const char* user) const {
    return std::string("<sip:") + user + "@127.0.0.1:" + std::to_string(sipp_port_) + ">";
  }

  TempDir dir_{"exosip-subscriptions"};
  PeerProcess sipp_;
  int sipp_port_ = -1;
};

TEST_F(SubscriptionTest, OursIsRefreshedBeforeExpiryAndEndedByTheNotifier) {
  start("uas_notifier.xml", false);
  const int sid = subscribe_to_notifier();
  ASSERT_GT(sid, 0);
  // wait_for drops events of other types on its way, so these waits have to follow the order of
  // the dialog: answer, first NOTIFY, refresh, last NOTIFY.
  Event answered = wait_for(EXOSIP_SUBSCRIPTION_ANSWERED, 5000);
  ASSERT_TRUE(answered) << sipp_.log();
  EXPECT_EQ(sid, answered->sid);
  // The answer brings the dialog id, which is separate from the sid of the subscription.
  EXPECT_GT(answered->did, 0);
  Event notify = wait_for(EXOSIP_SUBSCRIPTION_NOTIFY, 5000);
  ASSERT_TRUE(notify) << sipp_.log();
  EXPECT_EQ(EXOSIP_SUBCRSTATE_ACTIVE, notify->ss_status);
  // Refreshed half-way through the 4 s without anyone asking.
  Event refreshed = wait_for(EXOSIP_SUBSCRIPTION_UPDATE, 5000);
  ASSERT_TRUE(refreshed) << sipp_.log();
  EXPECT_EQ(sid, refreshed->sid);
  Event ended = wait_for(EXOSIP_SUBSCRIPTION_NOTIFY, 5000);
  ASSERT_TRUE(ended) << sipp_.log();
  // The state and the reason come from the notifier's last NOTIFY; the test itself never asks for
  // the end.
  EXPECT_EQ(EXOSIP_SUBCRSTATE_TERMINATED, ended->ss_status);
  EXPECT_EQ(NORESOURCE, ended->ss_reason);
  EXPECT_EQ(0, sipp_.wait(5000)) << sipp_.log();
}

// As the engine unsubscribes: our refresh, with Expires set to 0 on top of ours.
TEST_F(SubscriptionTest, OursIsEndedByAnUnsubscribe) {
  start("uas_notifier_unsubscribe.xml", false);
  const int sid = subscribe_to_notifier();
  ASSERT_GT(sid, 0);
  Event answered = wait_for(EXOSIP_SUBSCRIPTION_ANSWERED, 5000);
  ASSERT_TRUE(answered) << sipp_.log();
  ASSERT_TRUE(wait_for(EXOSIP_SUBSCRIPTION_NOTIFY, 5000)) << sipp_.log();
  ASSERT_EQ(0, locked([&] {
    osip_message_t* refresh = nullptr;
    // A refresh is sent within the dialog, so it takes the did from the answer and not the sid.
    int err = eXosip_subscribe_build_refresh_request(answered->did, &refresh);
    if (err != 0) return err;
    osip_message_set_expires(refresh, "0");
    return eXosip_subscribe_send_refresh_request(answered->did, refresh);
  }));
  // The answer to the un-SUBSCRIBE is reported with the same event type as the answer to an
  // ordinary refresh. The end of the subscription shows in the NOTIFY that follows.
  EXPECT_TRUE(wait_for(EXOSIP_SUBSCRIPTION_UPDATE, 5000)) << sipp_.log();
  Event ended = wait_for(EXOSIP_SUBSCRIPTION_NOTIFY, 5000);
  ASSERT_TRUE(ended) << sipp_.log();
  EXPECT_EQ(EXOSIP_SUBCRSTATE_TERMINATED, ended->ss_status);
  EXPECT_EQ(TIMEOUT, ended->ss_reason);
  EXPECT_EQ(0, sipp_.wait(5000)) << sipp_.log();
}

TEST_F(SubscriptionTest, PeersSubscriptionIsAnsweredNotifiedAndExpires) {
  start("uac_subscriber.xml", true);
  Event incoming = wait_for(EXOSIP_IN_SUBSCRIPTION_NEW, 5000);
  ASSERT_TRUE(incoming) << sipp_.log();
  // Three ids of the one event are used: tid to answer the SUBSCRIBE, did to build and send the
  // NOTIFY in its dialog, and nid to recognise the subscription when it is released.
  EXPECT_GT(incoming->nid, 0);
  EXPECT_EQ(0, locked([&] { return eXosip_insubscription_send_answer(incoming->tid, 202, nullptr); }));
  // Holds the transaction id of the NOTIFY, or the error of a failed build or send, which the
  // check for a positive value catches.
  const int tid = locked([&] {
    osip_message_t* notify = nullptr;
    int err = eXosip_insubscription_build_notify(incoming->did, EXOSIP_SUBCRSTATE_ACTIVE, 0, &notify);
    if (err != 0) return err;
    const char* body = "<presence><tuple id=\"t\"><status><basic>open</basic></status></tuple></presence>";
    osip_message_set_body(notify, body, strlen(body));
    osip_message_set_content_type(notify, "application/pidf+xml");
    return eXosip_insubscription_send_request(incoming->did, notify);
  });
  EXPECT_GT(tid, 0);
  EXPECT_EQ(200, status_of(wait_for(EXOSIP_NOTIFICATION_ANSWERED, 5000)));
  // Nothing here ends the subscription, so the release has to come from its running out.
  Event released = wait_for(EXOSIP_IN_SUBSCRIPTION_RELEASED, 5000);
  ASSERT_TRUE(released) << sipp_.log();
  EXPECT_EQ(incoming->nid, released->nid);
  EXPECT_EQ(0, sipp_.wait(5000)) << sipp_.log();
}

TEST_F(SubscriptionTest, PublicationIsRefreshedAndPublishedAfreshAfter412) {
  start("uas_publish.xml", false);
  // The same address serves as To, as From and as the target of the PUBLISH, so the user publishes
  // its own state, and sipp receives it.
  const std::string me = sipp_uri("caller");
  ASSERT_EQ(0, locked([&] {
    osip_message_t* publish = nullptr;
    const char* body = "<presence><tuple id=\"t\"><status><basic>open</basic></status></tuple></presence>";
    // The lifetime is passed as text here. With 4 s the refresh falls due within the 6 s allowed
    // for the 412 below.
    int err = eXosip_build_publish(&publish, me.c_str(), me.c_str(), nullptr, "presence", "4",
                                   "application/pidf+xml", body);
    return err != 0 ? err : eXosip_publish(publish, me.c_str());
  }));
  EXPECT_EQ(200, status_of(wait_for(EXOSIP_MESSAGE_ANSWERED, 5000))) << sipp_.log();
  // The quiet refresh with SIP-If-Match comes back 412.
  Event refused = wait_for(EXOSIP_MESSAGE_REQUESTFAILURE, 6000);
  ASSERT_TRUE(refused) << sipp_.log();
  EXPECT_EQ(412, status_of(refused));
  // The stack is told to do its pending work here, which is when the refused publication is sent
  // afresh. The lambda returns 0 because locked stores the result of its call, and a void result
  // cannot be stored.
  locked([] {
    eXosip_automatic_action();
    return 0;
  });
  // This second 200 answers the new PUBLISH; the first one was already taken from the queue above.
  EXPECT_EQ(200, status_of(wait_for(EXOSIP_MESSAGE_ANSWERED, 5000))) << sipp_.log();
  EXPECT_EQ(0, sipp_.wait(5000)) << sipp_.log();
}

}  // namespace
}  // namespace exosip_test
