// Two engines (this process and core_chat_host) through kamailio with digest: each watches the
// other's presence, plain and wrapped texts go both ways and each wrapped one is confirmed by a
// delivery report, and a change of our status reaches the watcher.
#include <gtest/gtest.h>

#include "testing/support/kamailio.h"
#include "tests/SipEngine/core/chat_fixture.h"
#include "tests/SipEngine/core/messaging_test_support.h"

namespace {

using chat_test::ChatFixture;
using testing_support::Kamailio;
using testing_support::PeerProcess;
using testing_support::TempDir;

TEST(TwoEngines, PresenceAndTextsThroughKamailio) {
  Kamailio kamailio;
  ASSERT_TRUE(kamailio.start()) << kamailio.log();
  ChatFixture engine;
  ASSERT_NE(nullptr, engine.core);
  engine.add_routed_account("1001", "pw1001", kamailio.address());
  ASSERT_TRUE(engine.iterate_until([&] { return engine.registered(); })) << engine.states() << kamailio.log();
  // Listed first, so that the host's SUBSCRIBE finds a friend; watched once the host is there.
  Friend* buddy = friend_new("sip:1002@127.0.0.1");
  friend_enable_subscribe(buddy, false);
  ASSERT_EQ(0, core_add_friend(engine.core, buddy));

  TempDir dir;
  PeerProcess host;
  ASSERT_TRUE(host.start({"timeout", "40", CHAT_HOST, std::to_string(kamailio.port()), "1002", "pw1002", "1001"},
                         dir.file("host.log")));
  auto host_said = [&](const std::string& line) { return host.log().find(line) != std::string::npos; };
  ASSERT_TRUE(engine.iterate_until([&] { return host_said("registered"); })) << host.log();

  friend_enable_subscribe(buddy, true);
  friend_done(buddy);
  ASSERT_TRUE(engine.iterate_until([&] { return engine.has_event("presence", "1"); }, 8000))
      << engine.trail() << host.log() << kamailio.log();
  ASSERT_TRUE(engine.iterate_until([&] { return host_said("presence 1"); }, 8000)) << host.log();

  ChatRoom* room = chat_room_new(engine.core, "sip:1002@127.0.0.1");
  ASSERT_NE(nullptr, room);
  ASSERT_EQ(0, chat_room_send_text(room, "hello"));
  ASSERT_TRUE(engine.iterate_until([&] { return engine.has_event("text", "echo hello"); }, 8000))
      << engine.trail() << host.log();
  EXPECT_TRUE(engine.has_event("state", "=0")) << engine.trail();

  char id[17] = {};
  ASSERT_EQ(0, chat_room_send_cpim(room, "wrapped", id));
  ASSERT_TRUE(engine.iterate_until([&] { return engine.has_event("delivered", id); }, 8000))
      << engine.trail() << host.log();
  EXPECT_TRUE(host_said("text wrapped")) << host.log();  // the inner text only
  // The host's answer is wrapped too: our report reaches it with the id it sent.
  ASSERT_TRUE(engine.iterate_until([&] { return engine.has_event("text", "echo wrapped"); }, 8000)) << host.log();
  const std::string seen = host.log();
  const size_t sent = seen.find("sent ");
  ASSERT_NE(std::string::npos, sent) << seen;
  const std::string host_id = seen.substr(sent + 5, 16);
  EXPECT_TRUE(engine.iterate_until([&] { return host_said("delivered " + host_id); }, 8000)) << host.log();

  core_notify_all_friends(engine.core, PresenceBusy);
  EXPECT_TRUE(engine.iterate_until([&] { return host_said("presence 2"); }, 8000)) << host.log();

  ASSERT_EQ(0, chat_room_send_text(room, "bye"));
  int code = -1;
  engine.iterate_until([&] { return (code = host.wait(0)) != -1; }, 8000);
  EXPECT_EQ(0, code) << host.log();
}

}  // namespace
