// Chat rooms: their life in the core's list and the three kinds of MESSAGE they send.
#include "SipEngine/core/chat_room.h"

#include <cstring>

#include "SipEngine/core/call_core.h"
#include "SipEngine/core/call_core_domains.h"
#include "SipEngine/core/call_operations.h"
#include "SipEngine/core/proxy_config.h"
#include "SipEngine/core/sip_address.h"

namespace {

// Earlier MESSAGEs of a room whose answer may still come; older ones are forgotten.
constexpr size_t kEarlierOpsKept = 8;

bool same_text(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// A fresh operation routed as the account serving the peer; the room's previous one goes.
SalOp* new_send_op(ChatRoom* room, const char** identity) {
  const char* route = nullptr;
  *identity = identity_for_destination(room->core, room->peer_address, &route);
  SalOp* op = sal_op_create(room->core->sal);
  sal_op_set_route(op, route);
  if (room->op) room->earlier_ops = bctbx_list_append(room->earlier_ops, room->op);
  if (bctbx_list_size(room->earlier_ops) > kEarlierOpsKept) {
    sal_op_dispose(static_cast<SalOp*>(room->earlier_ops->data));
    room->earlier_ops = bctbx_list_erase_link(room->earlier_ops, room->earlier_ops);
  }
  room->op = op;
  return op;
}

}  // namespace

ChatRoom* chat_room_new(CallCore* core, const char* destination) {
  SIPAddress* address = resolve_destination(core, destination);
  if (!address) return nullptr;
  auto* room = new ChatRoom();
  room->core = core;
  room->peer_address = address;
  room->peer = sip_address_as_string(address);
  core->chat_rooms = bctbx_list_append(core->chat_rooms, room);
  return room;
}

void chat_room_destroy(ChatRoom* room) {
  if (!room) return;
  room->core->chat_rooms = bctbx_list_remove(room->core->chat_rooms, room);
  sip_address_destroy(room->peer_address);
  osip_free(room->peer);
  sal_op_dispose(room->op);
  bctbx_list_free_with_data(room->earlier_ops, [](void* op) { sal_op_dispose(static_cast<SalOp*>(op)); });
  delete room;
}

void core_free_chat_rooms(CallCore* core) {
  while (core->chat_rooms) chat_room_destroy(static_cast<ChatRoom*>(core->chat_rooms->data));
}

void chat_room_set_user_data(ChatRoom* room, void* data) { room->user_data = data; }
void* chat_room_get_user_data(const ChatRoom* room) { return room->user_data; }
const SIPAddress* chat_room_get_peer_address(const ChatRoom* room) { return room->peer_address; }
const char* chat_room_get_peer(const ChatRoom* room) { return room->peer; }

int chat_room_send_text(ChatRoom* room, const char* text) {
  const char* identity = nullptr;
  SalOp* op = new_send_op(room, &identity);
  return sal_text_send(op, identity, room->peer, text);
}

int chat_room_send_cpim(ChatRoom* room, const char* text, char* id_out) {
  const char* identity = nullptr;
  SalOp* op = new_send_op(room, &identity);
  sal_op_set_delivery_report(op, false);
  const int result = sal_text_send_cpim(op, identity, room->peer, text, id_out);
  sal_op_set_message_id(op, id_out);
  return result;
}

int chat_room_send_delivery_report(ChatRoom* room, const char* id) {
  const char* identity = nullptr;
  SalOp* op = new_send_op(room, &identity);
  sal_op_set_delivery_report(op, true);
  sal_op_set_message_id(op, id);
  return sal_text_send_report(op, identity, room->peer, id);
}

// Rooms match by user name and host together: a sender of another host with the same user name
// has a conversation of its own.
ChatRoom* core_find_chat_room(CallCore* core, const SIPAddress* address) {
  const char* user = sip_address_get_username(address);
  const char* host = sip_address_get_domain(address);
  for (bctbx_list_t* item = core->chat_rooms; item; item = item->next) {
    auto* room = static_cast<ChatRoom*>(item->data);
    if (same_text(sip_address_get_username(room->peer_address), user) &&
        same_text(sip_address_get_domain(room->peer_address), host))
      return room;
  }
  return nullptr;
}
