// What arrives for a chat room: texts (plain or wrapped), delivery reports, friend events, and
// the states of the MESSAGE requests it sent.
#include <cstring>

#include "SipEngine/core/call_core.h"
#include "SipEngine/core/chat_fragment.h"
#include "SipEngine/core/chat_room.h"
#include "SipEngine/core/sip_address.h"

namespace {

// For the log lines, where a null argument for %s is not allowed.
const char* or_empty(const char* text) { return text ? text : ""; }

// A missing or unknown value counts as FriendInfoUpdate, so the application still gets an event
// for it.
int friend_notify_kind(const char* value) {
  if (value && std::strcmp(value, "new_friend_join") == 0) return NewFriendJoin;
  if (value && std::strcmp(value, "friend_leave") == 0) return FriendLeave;
  return FriendInfoUpdate;
}

// Hands the inner body to the application, then confirms it to the sender. A text that does not
// parse or has no body is dropped without a report.
void receive_wrapped_text(ChatRoom* room, CallCore* core, const SIPAddress* peer, const char* text) {
  ChatFragment fragment(text);
  if (!fragment.parsed() || !fragment.body()) return;
  // The id, like the body, points into the fragment and is valid only until this function returns;
  // a callback that needs it longer must copy it.
  const char* id = fragment.header("Message-ID");
  engine_message("Got CPIM Message, from %s to %s, id %s \n %s", fragment.from(), fragment.to(), or_empty(id),
                 fragment.body());
  if (core->callbacks.text_received) core->callbacks.text_received(core, room, peer, fragment.body());
  // A report without the id it confirms would tell the sender nothing.
  if (id) chat_room_send_delivery_report(room, id);
}

void receive_delivery_report(ChatRoom* room, CallCore* core, const SIPAddress* peer, const char* text) {
  ChatFragment fragment(text);
  if (!fragment.parsed() || !fragment.body()) return;
  const char* id = fragment.header("Message-ID");
  engine_message("Got CPIM delivery confirm, from %s to %s, id %s \n %s", fragment.from(), fragment.to(),
                 or_empty(id), fragment.body());
  // The id may be none here: a report without Message-ID still reaches the callback.
  if (core->callbacks.message_delivered) core->callbacks.message_delivered(core, room, peer, id);
}

void receive_friend_event(ChatRoom* room, CallCore* core, const SIPAddress* peer, const char* text) {
  ChatFragment fragment(text);
  // No body is asked for, unlike in the two functions above, because the event is read from the
  // Content-Notify header alone.
  if (!fragment.parsed()) return;
  const char* kind = fragment.header("Content-Notify");
  engine_message("Got CPIM friend update notify, from %s to %s notify type %s ", fragment.from(), fragment.to(),
                 or_empty(kind));
  if (core->callbacks.friend_notify) core->callbacks.friend_notify(core, room, peer, friend_notify_kind(kind));
}

// The room of the address text's peer, opened for it when there is none yet.
ChatRoom* room_for(CallCore* core, const char* text) {
  SIPAddress* address = text ? sip_address_new(text) : nullptr;
  // An absent or unreadable address gives no room, and the callers then drop what arrived.
  if (!address) return nullptr;
  sip_address_clean(address);
  ChatRoom* room = core_find_chat_room(core, address);
  if (!room) {
    // The header's tag and parameters are not part of the peer's address.
    char* peer = sip_address_as_string(address);
    // The room resolves the text into an address of its own, so both the text and the address made
    // here are freed. The result may still be none.
    room = chat_room_new(core, peer);
    osip_free(peer);
  }
  sip_address_destroy(address);
  return room;
}

}  // namespace

// The kind is told by which header name occurs in the text, and the first match wins. A text with
// both Receipt-Request and Content-Disposition is therefore read as a wrapped text, not as a
// report. With none of the names it goes to the application unchanged.
void chat_room_receive(ChatRoom* room, CallCore* core, const SIPAddress* peer, const char* text) {
  if (std::strstr(text, "Receipt-Request"))
    receive_wrapped_text(room, core, peer, text);
  else if (std::strstr(text, "Content-Disposition"))
    receive_delivery_report(room, core, peer, text);
  else if (std::strstr(text, "Content-Notify"))
    receive_friend_event(room, core, peer, text);
  else if (core->callbacks.text_received)
    core->callbacks.text_received(core, room, peer, text);
}

void core_text_received(CallCore* core, const char* from, const char* text) {
  ChatRoom* room = room_for(core, from);
  // The application gets the room's own peer address, which lives as long as the room, not the one
  // parsed from the header.
  if (room) chat_room_receive(room, core, room->peer_address, text);
}

void core_message_state(CallCore* core, const char* to, const char* id, MessageState state) {
  // Like a received text, a state for a peer without a room opens one, even when no callback is
  // set.
  ChatRoom* room = room_for(core, to);
  if (room && core->callbacks.message_state_changed)
    core->callbacks.message_state_changed(core, room, room->peer_address, id, state);
}

// The context's user data must be the core, as it is passed on without a check.
void core_message_received(SalContext* context, const char* from, const char* text) {
  core_text_received(sal_context_get_user_data(context), from, text);
}

void core_message_state_received(SalContext* context, const char* to, const char* id, MessageState state) {
  core_message_state(sal_context_get_user_data(context), to, id, state);
}
