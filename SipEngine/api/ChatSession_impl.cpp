/*
 * Sends texts through the attached chat room and turns any core failure into -1. AttachChatRoom
 * has to bind a room first; without one both sends return -1.
 */
#include "SipEngine/api/ChatSession_impl.h"

#include <cstdio>

#include "SipEngine/core/chat_room.h"
#include "SipEngine/core/sip_address.h"

int ChatSession_impl::SendMessage(const char* text) {
  if (!room_ || !text) return -1;
  return chat_room_send_text(room_, text) == 0 ? 0 : -1;
}

int ChatSession_impl::SendMessageWithReceipt(const char* text, char* id_out) {
  if (!room_ || !text || !id_out) return -1;
  return chat_room_send_cpim(room_, text, id_out) == 0 ? 0 : -1;
}

const char* ChatSession_impl::GetPeer() { return peer_; }

int ChatSession_impl::SetUserData(int datum) {
  user_datum_ = datum;
  return 0;
}

int ChatSession_impl::GetUserData() { return user_datum_; }

void ChatSession_impl::AttachChatRoom(ChatRoom* room) {
  // The old room's back pointer is cleared only if it still names this session, so a room since
  // bound to another session keeps that link.
  if (room_ && chat_room_get_user_data(room_) == this) chat_room_set_user_data(room_, nullptr);
  room_ = room;
  if (!room) return;
  chat_room_set_user_data(room, this);
  const char* user = sip_address_get_username(chat_room_get_peer_address(room));
  std::snprintf(peer_, sizeof peer_, "%s", user ? user : "");
}
