#pragma once
// Receiver of chat events, implemented by the host program; called on the thread of Iterate.
#include "SipEngine/api/ChatSession.h"

// The outcome of a sent text: 0 delivered, 1 accepted for later delivery (202), 2 failed.
enum ChatMessageState { ChatMessageDelivered = 0, ChatMessageAccepted = 1, ChatMessageFailed = 2 };
// Friend events: 0 new friend joined, 1 friend information updated, 2 friend left.
enum ChatFriendNotifyKind { ChatNewFriendJoin = 0, ChatFriendInfoUpdate = 1, ChatFriendLeave = 2 };

class ChatSessionObserver {
 public:
  virtual void OnMessageReceived(ChatSession* session, const char* text) = 0;
  // message_id: the id of the text sent with SendMessageWithReceipt, empty for a plain text.
  virtual void OnMessageState(ChatSession* session, const char* message_id, int state) = 0;
  virtual void OnMessageDelivered(ChatSession* session, const char* message_id) = 0;
  virtual void OnFriendNotify(const char* peer, int kind) = 0;
  virtual ~ChatSessionObserver() = default;
};
