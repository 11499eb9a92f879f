#pragma once
// ChatRoom: the text conversation with one peer. The core keeps every room in its list; texts
// from a peer without a room open one. Each send makes a new operation; the few before it are
// kept, so that a MESSAGE still waiting for credentials or its answer is not lost to the next.
#include "SipEngine/sal/sal.h"

struct CallCore;

enum FriendNotifyKind { NewFriendJoin = 0, FriendInfoUpdate = 1, FriendLeave = 2 };

struct ChatRoom {
  CallCore* core = nullptr;
  char* peer = nullptr;  // the peer's address as text, display name included
  SIPAddress* peer_address = nullptr;
  SalOp* op = nullptr;  // of the last MESSAGE sent from this room
  bctbx_list_t* earlier_ops = nullptr;  // SalOp* of the MESSAGEs before it, oldest first
  void* user_data = nullptr;
};

ChatRoom* chat_room_new(CallCore* core, const char* destination);  // none when it does not resolve
void chat_room_destroy(ChatRoom* room);
void chat_room_set_user_data(ChatRoom* room, void* data);
void* chat_room_get_user_data(const ChatRoom* room);
const SIPAddress* chat_room_get_peer_address(const ChatRoom* room);
const char* chat_room_get_peer(const ChatRoom* room);
int chat_room_send_text(ChatRoom* room, const char* text);
// The new message id goes to id_out (17 bytes).
int chat_room_send_cpim(ChatRoom* room, const char* text, char* id_out);
int chat_room_send_delivery_report(ChatRoom* room, const char* id);

// The room whose peer has the address's user name and host, or none.
ChatRoom* core_find_chat_room(CallCore* core, const SIPAddress* address);
// A received MESSAGE body: plain text, wrapped text, delivery report or friend event.
void chat_room_receive(ChatRoom* room, CallCore* core, const SIPAddress* peer, const char* text);
void core_text_received(CallCore* core, const char* from, const char* text);
void core_message_state(CallCore* core, const char* to, const char* id, MessageState state);
// The signalling layer's message_received and message_state entries.
void core_message_received(SalContext* context, const char* from, const char* text);
void core_message_state_received(SalContext* context, const char* to, const char* id, MessageState state);
