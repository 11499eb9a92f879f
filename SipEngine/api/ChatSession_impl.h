#pragma once
// ChatSession over the core's chat room; the room's user data points back here.
#include "SipEngine/api/ChatSession.h"

struct ChatRoom;

class ChatSession_impl : public ChatSession {
 public:
  ChatSession_impl() = default;
  ChatSession_impl(const ChatSession_impl&) = delete;
  ChatSession_impl& operator=(const ChatSession_impl&) = delete;

  int SendMessage(const char* text) override;
  int SendMessageWithReceipt(const char* text, char* id_out) override;
  const char* GetPeer() override;
  int SetUserData(int datum) override;
  int GetUserData() override;

  // Binds the room both ways and copies its peer's user name; none unbinds.
  void AttachChatRoom(ChatRoom* room);
  ChatRoom* GetChatRoom() const { return room_; }

 private:
  ChatRoom* room_ = nullptr;
  int user_datum_ = 0;
  char peer_[128] = {};
};
