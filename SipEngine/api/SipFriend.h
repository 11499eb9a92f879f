#pragma once
// A watched contact of the engine (AddFriend). The engine owns it while it is listed.
class SipFriend {
 public:
  virtual int EnableSubscribe(int enabled) = 0;
  virtual bool IsSubscribeEnabled() = 0;
  virtual int SetIncomingPolicy(int policy) = 0;  // SubscribePolicy: 0 wait, 1 deny, 2 accept
  virtual int GetIncomingPolicy() = 0;
  virtual const char* GetName() = 0;
  virtual ~SipFriend() = default;
};
