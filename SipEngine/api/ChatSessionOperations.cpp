// The facade's chat sessions: made for a number or by the first text of a new peer, listed in
// creation order, detached by DestroyChatSession.
#include <cstdio>
#include <cstring>
#include <string>

#include "SipEngine/api/ChatSessionObserver.h"
#include "SipEngine/api/ChatSession_impl.h"
#include "SipEngine/api/SipEngineImpl.h"
#include "SipEngine/api/SipFriend_impl.h"
#include "SipEngine/api/dial_text.h"
#include "SipEngine/core/call_core.h"
#include "SipEngine/core/chat_room.h"

// Cut to the size the peer's address has in the facade; a number that could change the
// address's structure gets none.
bool SipEngineImpl::peer_address_for(const char* number, char* out, int size) {
  if (!initialised_ || !number || !dial_number_is_safe(number)) return false;
  const std::string address = number_to_address(number, false);
  // A longer address is cut to size - 1 characters and still counts as success. An empty one, as
  // without a default account, makes the result false.
  std::snprintf(out, static_cast<size_t>(size), "%s", address.c_str());
  return !address.empty();
}

// The room's user data is the lookup key. A room without a session gets one here, bound both ways
// and listed, so the host can meet sessions it did not create.
ChatSession_impl* SipEngineImpl::session_for_room(ChatRoom* room) {
  if (auto* session = static_cast<ChatSession_impl*>(chat_room_get_user_data(room))) return session;
  auto* session = new ChatSession_impl();
  session->AttachChatRoom(room);
  chat_sessions_ = bctbx_list_append(chat_sessions_, session);
  return session;
}

void SipEngineImpl::delete_friends_and_sessions() {
  bctbx_list_free_with_data(chat_sessions_, [](void* session) { delete static_cast<ChatSession_impl*>(session); });
  // The heads are cleared so that a later count or lookup sees an empty list instead of freed
  // nodes.
  chat_sessions_ = nullptr;
  bctbx_list_free_with_data(friends_, [](void* buddy) { delete static_cast<SipFriend_impl*>(buddy); });
  friends_ = nullptr;
}

int SipEngineImpl::RegisterChatSessionObserver(ChatSessionObserver* registered) {
  chat_observer_ = registered;
  return 0;
}

int SipEngineImpl::DeRegisterChatSessionObserver() {
  chat_observer_ = nullptr;
  return 0;
}

// Does not look for an existing session: two calls for one peer list two, and FindChatSession
// returns the earlier.
ChatSession* SipEngineImpl::CreateChatSession(const char* peer) {
  char address[kPeerAddressSize];
  if (!peer_address_for(peer, address, sizeof address)) return nullptr;
  ChatRoom* room = chat_room_new(core_, address);
  if (!room) return nullptr;
  auto* session = new ChatSession_impl();
  session->AttachChatRoom(room);
  chat_sessions_ = bctbx_list_append(chat_sessions_, session);
  return session;
}

// Unlists the session without deleting the object or clearing the caller's pointer. The object
// keeps its peer name, but its sends return -1 because it has no room.
int SipEngineImpl::DestroyChatSession(ChatSession*& session) {
  auto* impl = static_cast<ChatSession_impl*>(session);
  if (!impl) return 0;
  ChatRoom* room = impl->GetChatRoom();
  // Detaching comes before the destroy because it still reads and clears the room's user data.
  impl->AttachChatRoom(nullptr);
  if (room) chat_room_destroy(room);
  while (bctbx_list_find(chat_sessions_, impl)) chat_sessions_ = bctbx_list_remove(chat_sessions_, impl);
  return 0;
}

ChatSession* SipEngineImpl::FindChatSession(const char* peer) {
  for (bctbx_list_t* item = chat_sessions_; item && peer; item = item->next) {
    auto* session = static_cast<ChatSession_impl*>(item->data);
    // Exact, case-sensitive match with the user part of the peer's address, which number
    // normalisation may have made different from the number typed.
    if (std::strcmp(session->GetPeer(), peer) == 0) return session;
  }
  return nullptr;
}

int SipEngineImpl::GetChatSessionCount() { return static_cast<int>(bctbx_list_size(chat_sessions_)); }

ChatSession* SipEngineImpl::GetChatSession(int index) {
  if (index < 0 || static_cast<size_t>(index) >= bctbx_list_size(chat_sessions_)) return nullptr;
  // The list holds ChatSession_impl pointers as void*, so the cast has to name that type.
  return static_cast<ChatSession_impl*>(bctbx_list_nth_data(chat_sessions_, index));
}
