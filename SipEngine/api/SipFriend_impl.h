#pragma once
// SipFriend over the core's friend record; the record's user data points back here.
#include "SipEngine/api/SipFriend.h"

struct Friend;

class SipFriend_impl : public SipFriend {
 public:
  SipFriend_impl() = default;
  SipFriend_impl(const SipFriend_impl&) = delete;
  SipFriend_impl& operator=(const SipFriend_impl&) = delete;

  int EnableSubscribe(int enabled) override;
  bool IsSubscribeEnabled() override;
  int SetIncomingPolicy(int policy) override;
  int GetIncomingPolicy() override;
  const char* GetName() override;  // the user name of the record's address

  // Binds both ways; none unbinds.
  void Bind(Friend* record);
  Friend* GetRecord() const { return record_; }

 private:
  char name_[128] = {};
  Friend* record_ = nullptr;
};
