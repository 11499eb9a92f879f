#pragma once
// A text conversation with one peer (CreateChatSession, or the first text of a new peer). The
// engine owns it while it is listed.
class ChatSession {
 public:
  virtual int SendMessage(const char* text) = 0;
  // id_out receives the message id: 16 characters and a NUL (17 bytes).
  virtual int SendMessageWithReceipt(const char* text, char* id_out) = 0;
  virtual const char* GetPeer() = 0;  // the peer's user name
  virtual int SetUserData(int datum) = 0;
  virtual int GetUserData() = 0;
  virtual ~ChatSession() = default;
};
