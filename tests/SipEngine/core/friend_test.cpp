// Friend records of one core: making, listing and finding them, the start-up delay of their
// subscription, and what NOTIFYs of their subscription do to them.
#include <gtest/gtest.h>

#include "SipEngine/core/call_core_domains.h"
#include "SipEngine/core/friend.h"
#include "SipEngine/core/sip_address.h"
#include "tests/SipEngine/core/core_fixture.h"
#include "tests/SipEngine/core/log_capture.h"

namespace {

// Null and text that does not parse give no friend, while a full address with display name and
// parameters does. A new friend accepts watchers, is itself to be subscribed to, and counts as
// offline until told otherwise.
TEST(Friend, MadeFromAddressTextsOnly) {
  LogCapture log;
  EXPECT_EQ(nullptr, friend_new(nullptr));
  EXPECT_TRUE(log.contains("Cannot create friend for address [null]"));
  EXPECT_EQ(nullptr, friend_new("no address <here"));
  Friend* buddy = friend_new("\"Bob\" <sip:bob@example.org;transport=udp>;tag=1");
  ASSERT_NE(nullptr, buddy);
  EXPECT_EQ(SubscribeAccept, friend_get_policy(buddy));
  EXPECT_TRUE(friend_subscribe_enabled(buddy));
  EXPECT_EQ(PresenceOffline, buddy->status);
  EXPECT_STREQ("bob", sip_address_get_username(friend_get_address(buddy)));
  // This friend was never added to a core, so the test destroys it itself.
  friend_destroy(buddy);
  EXPECT_STREQ("deny", subscribe_policy_name(SubscribeDeny));
  // A value outside the enum falls back to the name of the wait policy and is logged.
  EXPECT_STREQ("wait", subscribe_policy_name(7));
  EXPECT_TRUE(log.contains("Invalid policy enum value."));
}

TEST(Friend, ListedOnceAndFoundByUserAndHost) {
  CoreFixture core;
  ASSERT_NE(nullptr, core.core);
  EXPECT_EQ(nullptr, core_find_friend(core.core, "sip:bob@127.0.0.1"));
  Friend* bob = friend_new("sip:bob@127.0.0.1:9");
  // Without this, adding the friend would start a subscription, which this test has no use for.
  friend_enable_subscribe(bob, false);
  ASSERT_EQ(0, core_add_friend(core.core, bob));
  LogCapture log;
  EXPECT_EQ(-1, core_add_friend(core.core, bob));  // it has a core already
  EXPECT_TRUE(log.contains("assert lf->lc==NULLfailed"));
  // Display name and port play no part in the search: the friend was listed with port 9 and is
  // found with port 7. A different host or user finds nothing.
  EXPECT_EQ(bob, core_find_friend(core.core, "\"B\" <sip:bob@127.0.0.1:7>"));
  EXPECT_EQ(nullptr, core_find_friend(core.core, "sip:bob@127.0.0.2"));
  EXPECT_EQ(nullptr, core_find_friend(core.core, "sip:rob@127.0.0.1"));
  core_remove_friend(core.core, bob);
  EXPECT_EQ(nullptr, core.core->friends);
}

TEST(Friend, AddedDuringStartUpIsSubscribedOnlyWhenPendingFriendsAreApplied) {
  CoreFixture core;
  ASSERT_NE(nullptr, core.core);
  // The state is set by hand, as the fixture's core has already finished starting. In this state
  // adding a friend only marks it as pending and creates no subscription.
  core.core->global_state = GlobalStartup;
  Friend* bob = friend_new("sip:bob@127.0.0.1:9");
  ASSERT_EQ(0, core_add_friend(core.core, bob));
  EXPECT_TRUE(bob->apply_pending);
  EXPECT_EQ(nullptr, bob->out_subscription);
  // The core has to be on before the pending friends are applied; only then does the mark go away
  // and the subscription start.
  core.core->global_state = GlobalOn;
  core_apply_pending_friends(core.core);
  EXPECT_FALSE(bob->apply_pending);
  ASSERT_NE(nullptr, bob->out_subscription);
  EXPECT_TRUE(bob->out_active);
  EXPECT_TRUE(core.core->buddy_lookup_pending);
}

TEST(Friend, NotifiesSetTheStatusAndATerminatedOneEndsTheSubscription) {
  CoreFixture core;
  ASSERT_NE(nullptr, core.core);
  int notified = 0;
  // The callback is a plain function pointer and cannot capture the local counter, so it reaches
  // it through this static pointer, which is set again on each run.
  static int* count = nullptr;
  count = &notified;
  core.core->callbacks.notify_presence_received = [](CallCore*, Friend*) { ++*count; };
  Friend* bob = friend_new("sip:bob@127.0.0.1:9");
  ASSERT_EQ(0, core_add_friend(core.core, bob));
  // Adding the friend to a running core has already created the subscription. Its operation is
  // what ties an incoming NOTIFY to this friend.
  SalOp* op = bob->out_subscription;
  ASSERT_NE(nullptr, op);
  // Pairs of the status received and the status stored: PresenceAltService is kept as
  // PresenceMoved, the other two unchanged.
  const struct {
    PresenceStatus sent;
    int kept;
  } cases[] = {{PresenceAway, PresenceAway}, {PresenceAltService, PresenceMoved}, {PresenceDoNotDisturb, PresenceDoNotDisturb}};
  for (const auto& each : cases) {
    core_presence_notified(op, false, each.sent, nullptr);
    EXPECT_EQ(each.kept, bob->status);
  }
  // The second argument marks the subscription as terminated. This NOTIFY still reaches the
  // callback, which makes four calls with the three above, and then the friend lets go of its
  // operation.
  core_presence_notified(op, true, PresenceOffline, nullptr);
  EXPECT_EQ(4, notified);
  EXPECT_EQ(nullptr, bob->out_subscription);
  EXPECT_FALSE(bob->out_active);
  LogCapture log;
  // An operation that belongs to no friend: its NOTIFY is logged and otherwise ignored.
  SalOp* stranger = sal_op_create(core.core->sal);
  core_presence_notified(stranger, true, PresenceOnline, nullptr);
  EXPECT_TRUE(log.contains("But this person is not part of our friend list, so we don't care."));
}

}  // namespace
