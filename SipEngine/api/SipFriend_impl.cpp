/*
 * Forwards to the bound core record; without one, setters do nothing and return 0, and queries
 * give a default.
 */
#include "SipEngine/api/SipFriend_impl.h"

#include <cstdio>

#include "SipEngine/core/friend.h"
#include "SipEngine/core/sip_address.h"

int SipFriend_impl::EnableSubscribe(int enabled) {
  if (record_) friend_enable_subscribe(record_, enabled != 0);
  return 0;
}

bool SipFriend_impl::IsSubscribeEnabled() { return record_ && friend_subscribe_enabled(record_); }

int SipFriend_impl::SetIncomingPolicy(int policy) {
  if (!record_) return 0;
  friend_set_policy(record_, policy);
  friend_done(record_);
  return 0;
}

int SipFriend_impl::GetIncomingPolicy() { return record_ ? friend_get_policy(record_) : SubscribeWait; }

const char* SipFriend_impl::GetName() {
  const char* user = record_ ? sip_address_get_username(friend_get_address(record_)) : nullptr;
  // The returned pointer is the object's own buffer, rewritten by later calls. Without a user name
  // it keeps its previous text.
  if (user) std::snprintf(name_, sizeof name_, "%s", user);
  return name_;
}

void SipFriend_impl::Bind(Friend* record) {
  // The old record is cleared first, so it no longer points here after a rebind.
  if (record_) friend_set_user_data(record_, nullptr);
  record_ = record;
  if (record_) friend_set_user_data(record_, this);
}
