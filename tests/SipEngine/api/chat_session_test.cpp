// The facade's chat sessions and friends: made for a number at the default account, found and
// listed, made for a new peer's first text, and the chat observer's calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SipEngine/api/ChatSessionObserver.h"
#include "SipEngine/api/SipEngine.h"
#include "SipEngine/api/SipEngineImpl.h"
#include "SipEngine/api/SipEngineStateObserverAdapter.h"
#include "SipEngine/api/SipFriend.h"
#include "SipEngine/core/call_core.h"
#include "SipEngine/core/chat_room.h"
#include "SipEngine/core/network_utils.h"
#include "SipEngine/core/proxy_config.h"
#include "testing/support/ports.h"

namespace {

// note() appends to both vectors in the same call, so calls[i] and sessions[i] describe the same
// event. A friend notice carries no session and puts nullptr in that slot, which keeps the two
// lists the same length.
struct ChatObserver : ChatSessionObserver {
  std::vector<std::string> calls;
  std::vector<ChatSession*> sessions;
  void OnMessageReceived(ChatSession* session, const char* text) override { note(session, std::string("text ") + text); }
  void OnMessageState(ChatSession* session, const char* id, int state) override {
    note(session, "state " + std::string(id) + " " + std::to_string(state));
  }
  void OnMessageDelivered(ChatSession* session, const char* id) override { note(session, std::string("delivered ") + id); }
  void OnFriendNotify(const char* peer, int kind) override { note(nullptr, "friend " + std::string(peer) + " " + std::to_string(kind)); }
  void note(ChatSession* session, const std::string& call) {
    sessions.push_back(session);
    calls.push_back(call);
  }
};

class ChatFacade : public ::testing::Test {
 protected:
  // The probe addresses are set before the engine exists, and the state observer is registered
  // before Init(), so it can hear what Init() reports. If Init() fails, the ASSERT keeps the test
  // body from running, but gtest still calls TearDown(), which deletes the engine.
  void SetUp() override {
    route_probe_set_addresses("127.0.0.1", "::1");
    engine_ = CreateSipEngine();
    engine_->RegisterStateObserver(&state_observer_);
    ASSERT_EQ(0, engine_->Init());
    // The core behind the facade lets a test hand in far-end texts and message states directly,
    // with no peer on the network, and look at the core's own lists. The pointer is borrowed: the
    // fixture never frees it.
    core_ = static_cast<SipEngineImpl*>(engine_)->core();
    engine_->RegisterChatSessionObserver(&observer_);
  }
  // The engine goes here and not in a destructor because gtest destroys the fixture's members only
  // after TearDown(): both observers are still alive while the engine shuts down.
  void TearDown() override { DeleteSipEngine(engine_); }

  // The default account; its peers are on the discard port, so nothing answers what is sent.
  void add_account() {
    SipTransports ports;
    ports.udp = testing_support::free_udp_port();  // its own port: tests run side by side
    core_set_sip_transports(core_, &ports);
    core_set_network_reachable(core_, true);
    ProxyConfig* account = proxy_config_new();
    proxy_config_set_identity(account, "\"Me\" <sip:1001@127.0.0.1:9>");
    proxy_config_set_server(account, "sip:127.0.0.1:9");
    ASSERT_EQ(0, core_add_proxy_config(core_, account));
    // Adding the account is not enough for the tests below. Sessions, friends and publishing are
    // all tried with a default account in place, and the test without one shows them refused.
    core_set_default_proxy(core_, account);
  }

  SipEngine* engine_ = nullptr;
  CallCore* core_ = nullptr;
  SipEngineStateObserverAdapter state_observer_;
  ChatObserver observer_;
};

// add_account() is left out on purpose. Objects come back as nullptr and the int call as -1, and
// the count of 0 shows that the refused session was not listed either.
TEST_F(ChatFacade, NothingWithoutDefaultAccount) {
  EXPECT_EQ(nullptr, engine_->CreateChatSession("1002"));
  EXPECT_EQ(nullptr, engine_->AddFriend("1002"));
  EXPECT_EQ(-1, engine_->EnablePublish(1));
  EXPECT_EQ(0, engine_->GetChatSessionCount());
}

TEST_F(ChatFacade, SessionsAreListedFoundAndDestroyed) {
  add_account();
  ChatSession* session = engine_->CreateChatSession("1002");
  ASSERT_NE(nullptr, session);
  EXPECT_STREQ("1002", session->GetPeer());
  EXPECT_EQ(session, engine_->FindChatSession("1002"));
  EXPECT_EQ(nullptr, engine_->FindChatSession("1003"));
  EXPECT_EQ(1, engine_->GetChatSessionCount());
  EXPECT_EQ(session, engine_->GetChatSession(0));
  // With one session listed, 0 is the last valid index. An index equal to the count gives nullptr,
  // so a loop may also stop at the first null.
  EXPECT_EQ(nullptr, engine_->GetChatSession(1));
  EXPECT_EQ(0, session->SetUserData(77));
  EXPECT_EQ(77, session->GetUserData());
  // Room for 16 id characters and the terminator. Zeroing the array keeps std::string(id) within
  // bounds even if only the 16 characters are written, or none.
  char id[17] = {};
  EXPECT_EQ(0, session->SendMessageWithReceipt("hi", id));
  EXPECT_EQ(16u, std::string(id).size());

  ChatSession* kept = session;
  EXPECT_EQ(0, engine_->DestroyChatSession(session));
  EXPECT_EQ(kept, session);  // the caller's pointer is left as it is, the object is the caller's
  EXPECT_EQ(0, engine_->GetChatSessionCount());
  // The facade's count alone would not show this: the core's chat room has to go together with the
  // session that stood for it.
  EXPECT_EQ(nullptr, core_->chat_rooms);
  EXPECT_EQ(-1, kept->SendMessage("after"));  // detached: nothing can be sent
  delete kept;
}

TEST_F(ChatFacade, ChatEventsReachTheObserverWithTheirSessions) {
  add_account();
  ChatSession* session = engine_->CreateChatSession("1002");
  ASSERT_NE(nullptr, session);
  // The address carries a tag, which must not count when the peer is looked up. This text belongs
  // to the session already made for 1002, the next one opens a session for 1003, and so the count
  // is 2 and not 3.
  core_text_received(core_, "<sip:1002@127.0.0.1:9>;tag=a", "from a known peer");
  core_text_received(core_, "<sip:1003@127.0.0.1:9>;tag=b", "from a new peer");
  ASSERT_EQ(2, engine_->GetChatSessionCount());
  // A session opened by an incoming text is listed behind the existing ones, hence index 1.
  ChatSession* opened = engine_->GetChatSession(1);
  EXPECT_STREQ("1003", opened->GetPeer());
  core_message_state(core_, "<sip:1002@127.0.0.1:9>", "idX", MessageAccepted);
  // A body with these headers is not passed on as text. The confirm disposition makes it a
  // delivery notice, and its Message-ID, idY, is the id the observer gets, with the session of the
  // sender 1003.
  const std::string report = "From: <sip:1003@127.0.0.1>\r\nTo: <sip:1001@127.0.0.1>\r\nMessage-ID: idY\r\n"
                             "Content-Disposition: confirm\r\nContent-Type: message/status-report\r\n\r\n<r/>";
  core_text_received(core_, "<sip:1003@127.0.0.1:9>", report.c_str());
  // Content-Notify turns this one into a friend notice: friend_leave arrives as kind 2, with the
  // peer's bare number 1003 in place of a session.
  core_text_received(core_, "<sip:1003@127.0.0.1:9>",
                     "From: <sip:1003@127.0.0.1>\r\nTo: <sip:1001@127.0.0.1>\r\nContent-Notify: friend_leave\r\n\r\n");
  const std::vector<std::string> expected = {"text from a known peer", "text from a new peer", "state idX 1",
                                             "delivered idY", "friend 1003 2"};
  EXPECT_EQ(expected, observer_.calls);
  // Read side by side with the expected calls: the two texts, the state of idX for 1002, the
  // delivery for 1003, and nullptr for the friend notice.
  const std::vector<ChatSession*> sessions = {session, opened, session, opened, nullptr};
  EXPECT_EQ(sessions, observer_.sessions);
}

TEST_F(ChatFacade, NoStateObserverNoSessionNoCall) {
  add_account();
  // Only the state observer is taken away, the chat observer stays registered. A text from a new
  // peer then neither opens a session nor reaches the chat observer, so chat events depend on both
  // registrations.
  engine_->DeRegisterStateObserver();
  core_text_received(core_, "<sip:1003@127.0.0.1:9>", "unheard");
  EXPECT_EQ(0, engine_->GetChatSessionCount());
  EXPECT_TRUE(observer_.calls.empty());
}

TEST_F(ChatFacade, FriendsAreListedFoundAndRemoved) {
  add_account();
  SipFriend* buddy = engine_->AddFriend("1002");
  ASSERT_NE(nullptr, buddy);
  EXPECT_STREQ("1002", buddy->GetName());
  // A new friend starts with incoming policy 2 and subscription on. The setters below return 0 and
  // the getters show the new value at once.
  EXPECT_EQ(2, buddy->GetIncomingPolicy());
  EXPECT_TRUE(buddy->IsSubscribeEnabled());
  EXPECT_EQ(0, buddy->SetIncomingPolicy(1));
  EXPECT_EQ(1, buddy->GetIncomingPolicy());
  EXPECT_EQ(0, buddy->EnableSubscribe(0));
  EXPECT_FALSE(buddy->IsSubscribeEnabled());
  EXPECT_EQ(buddy, engine_->FindFriend("1002"));
  EXPECT_EQ(nullptr, engine_->FindFriend("1003"));
  EXPECT_EQ(1, engine_->GetFriendCount());
  EXPECT_EQ(buddy, engine_->GetFriend(0));
  // The count used as an index is one past the end: nullptr, as with sessions.
  EXPECT_EQ(nullptr, engine_->GetFriend(engine_->GetFriendCount()));
  EXPECT_EQ(0, engine_->RemoveFriend(buddy));
  EXPECT_EQ(0, engine_->GetFriendCount());
  EXPECT_EQ(nullptr, core_->friends);
  EXPECT_EQ(nullptr, engine_->FindFriend("1002"));
  // RemoveFriend() takes the friend off the facade's and the core's lists but leaves the object to
  // the caller, in the same way as DestroyChatSession().
  delete buddy;
}

// Publishing status 2 succeeds, yet GetPresenceStatus() still answers 1: the status sent out and
// the one read back are separate values, and setting the first must not change the second.
TEST_F(ChatFacade, PublishedStatusLeavesTheCoresOwn) {
  add_account();
  EXPECT_EQ(0, engine_->EnablePublish(1));
  EXPECT_EQ(0, engine_->SetPresenceStatus(2));
  EXPECT_EQ(1, engine_->GetPresenceStatus());
}

// Neither object is deleted by the test, because both are still listed when Terminate() runs,
// unlike a destroyed session or a removed friend. TearDown() then deletes an engine that has
// already been terminated.
TEST_F(ChatFacade, TerminateDeletesListedObjects) {
  add_account();
  ASSERT_NE(nullptr, engine_->CreateChatSession("1002"));
  ASSERT_NE(nullptr, engine_->AddFriend("1003"));
  EXPECT_EQ(0, engine_->Terminate());
  EXPECT_EQ(0, engine_->GetChatSessionCount());
  EXPECT_EQ(0, engine_->GetFriendCount());
}

}  // namespace
