#pragma once
// A core for chat and presence tests through kamailio: an account routed through the proxy,
// and a record of every chat and presence event.
#include <string>
#include <vector>

#include "SipEngine/core/chat_room.h"
#include "SipEngine/core/friend.h"
#include "tests/SipEngine/core/core_fixture.h"

namespace chat_test {

struct ChatEvent {
  std::string kind;  // "text", "delivered", "state", "presence"
  std::string value;
  // Stays null for presence events, which belong to no room.
  ChatRoom* room = nullptr;
};

class ChatFixture : public CoreFixture {
 public:
  ChatFixture() {
    if (!core) return;
    core->callbacks.text_received = [](CallCore* c, ChatRoom* room, const SIPAddress*, const char* text) {
      self(c)->record({"text", text, room});
    };
    core->callbacks.message_delivered = [](CallCore* c, ChatRoom* room, const SIPAddress*, const char* id) {
      self(c)->record({"delivered", id ? id : "", room});
    };
    core->callbacks.message_state_changed = [](CallCore* c, ChatRoom* room, const SIPAddress*, const char* id,
                                               MessageState state) {
      // Id and state number are joined, so has_event can match both at once: id "abc" in state 1
      // becomes "abc=1".
      self(c)->record({"state", std::string(id ? id : "") + "=" + std::to_string(state), room});
    };
    core->callbacks.notify_presence_received = [](CallCore* c, Friend* buddy) {
      self(c)->record({"presence", std::to_string(buddy->status), nullptr});
    };
  }

  // The account of user at kamailio, every request routed through it.
  ProxyConfig* add_routed_account(const std::string& user, const std::string& password, const std::string& proxy) {
    ProxyConfig* account = add_account(user, password, proxy);
    if (account) proxy_config_set_route(account, ("sip:" + proxy).c_str());
    return account;
  }
  bool registered() const { return has_state(AccountRegistrationOk); }
  bool has_event(const std::string& kind, const std::string& value) const {
    for (const ChatEvent& event : events)
      if (event.kind == kind && event.value == value) return true;
    return false;
  }
  std::string trail() const {
    std::string out;
    for (const ChatEvent& event : events) out += event.kind + " " + event.value + "\n";
    return out;
  }

  std::vector<ChatEvent> events;
  void (*on_event)(ChatFixture* fixture, const ChatEvent& event) = nullptr;

 private:
  void record(const ChatEvent& event) {
    events.push_back(event);
    // The hook gets the caller's event, not the element in the vector. It stays valid if the hook
    // sends something that records another event and makes the vector grow.
    if (on_event) on_event(this, event);
  }
  static ChatFixture* self(CallCore* c) { return static_cast<ChatFixture*>(core_get_user_data(c)); }
};

}  // namespace chat_test
