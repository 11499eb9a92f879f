/*
 * Translates the core's chat callbacks into ChatSessionObserver calls. A handler reaches the
 * engine through the core's user data, asks it for the observer and, for a message event, finds
 * the session from the room. sip_engine_fill_chat_callbacks puts the four handlers into the
 * caller's table and leaves its other entries as they are.
 */
#include "SipEngine/api/ChatSessionEvents.h"

#include "SipEngine/api/ChatSessionObserver.h"
#include "SipEngine/api/ChatSession_impl.h"
#include "SipEngine/api/SipEngineImpl.h"
#include "SipEngine/core/call_core.h"
#include "SipEngine/core/sip_address.h"

namespace {

SipEngineImpl* engine_of(CallCore* core) { return static_cast<SipEngineImpl*>(core_get_user_data(core)); }

ChatSessionObserver* chat_observer_of(CallCore* core) {
  SipEngineImpl* engine = engine_of(core);
  return engine ? engine->chat_observer() : nullptr;
}

void on_text_received(CallCore* core, ChatRoom* room, const SIPAddress*, const char* text) {
  // With the observer checked first, a text that arrives while none is registered makes no
  // session; otherwise session_for_room lists a new peer here.
  if (ChatSessionObserver* observer = chat_observer_of(core))
    observer->OnMessageReceived(engine_of(core)->session_for_room(room), text);
}

void on_message_delivered(CallCore* core, ChatRoom* room, const SIPAddress*, const char* id) {
  if (ChatSessionObserver* observer = chat_observer_of(core))
    observer->OnMessageDelivered(engine_of(core)->session_for_room(room), id ? id : "");
}

void on_message_state_changed(CallCore* core, ChatRoom* room, const SIPAddress*, const char* id, MessageState state) {
  if (ChatSessionObserver* observer = chat_observer_of(core))
    observer->OnMessageState(engine_of(core)->session_for_room(room), id ? id : "", state);
}

void on_friend_notify(CallCore* core, ChatRoom*, const SIPAddress* sender, int kind) {
  ChatSessionObserver* observer = chat_observer_of(core);
  // A friend event without a sender or user name is dropped, since the observer gets the peer by
  // name only.
  const char* user = sender ? sip_address_get_username(sender) : nullptr;
  if (observer && user) observer->OnFriendNotify(user, kind);
}

}  // namespace

void sip_engine_fill_chat_callbacks(CoreCallbacks* table) {
  table->text_received = on_text_received;
  table->message_delivered = on_message_delivered;
  table->message_state_changed = on_message_state_changed;
  table->friend_notify = on_friend_notify;
}
