// The facade's friends and presence: friends made for a number and listed in creation order,
// publication of a status on the accounts that publish.
#include <cstring>

#include "SipEngine/api/SipEngineImpl.h"
#include "SipEngine/api/SipFriend_impl.h"
#include "SipEngine/core/call_core.h"
#include "SipEngine/core/friend.h"
#include "SipEngine/core/proxy_config.h"

// Switches publication on the default account only; other accounts keep their setting. Without a
// default account the result is -1.
int SipEngineImpl::EnablePublish(int enabled) {
  ProxyConfig* account = nullptr;
  if (!initialised_ || core_get_default_proxy(core_, &account) < 0 || !account) return -1;
  proxy_config_enable_publish(account, enabled != 0);
  return 0;
}

// Publishes only: the core's own status, which decides how incoming calls are answered, stays.
int SipEngineImpl::SetPresenceStatus(int status) {
  if (!initialised_) return -1;
  core_publish_on_all_accounts(core_, static_cast<PresenceStatus>(status));
  return 0;
}

// Reads the core's own status, which SetPresenceStatus leaves alone, so the answer need not be the
// status last published.
int SipEngineImpl::GetPresenceStatus() {
  if (!initialised_) return -1;
  return static_cast<int>(core_get_presence_status(core_));
}

SipFriend* SipEngineImpl::AddFriend(const char* number) {
  char address[kPeerAddressSize];
  if (!peer_address_for(number, address, sizeof address)) return nullptr;
  Friend* record = friend_new(address);
  if (!record) return nullptr;
  auto* buddy = new SipFriend_impl();
  // Binding, policy and subscription are all set before core_add_friend, so the core receives a
  // record that is already complete and points back to its buddy.
  buddy->Bind(record);
  friend_set_policy(record, SubscribeAccept);
  friend_enable_subscribe(record, true);
  core_add_friend(core_, record);
  friends_ = bctbx_list_append(friends_, buddy);
  return buddy;
}

int SipEngineImpl::RemoveFriend(SipFriend* buddy) {
  auto* impl = static_cast<SipFriend_impl*>(buddy);
  if (!impl) return 0;
  if (Friend* record = impl->GetRecord()) {
    // Unbinding writes to the record, so it happens before the record is given to
    // core_remove_friend. The buddy itself is not deleted here; from now on its methods take their
    // paths for a missing record.
    impl->Bind(nullptr);
    if (core_) core_remove_friend(core_, record);
  }
  while (bctbx_list_find(friends_, impl)) friends_ = bctbx_list_remove(friends_, impl);
  return 0;
}

// Compares the exact user name, not the whole address. With duplicates the friend added first
// wins, unbound friends are skipped, and a null name ends the loop at once.
SipFriend* SipEngineImpl::FindFriend(const char* name) {
  for (bctbx_list_t* item = friends_; item && name; item = item->next) {
    auto* buddy = static_cast<SipFriend_impl*>(item->data);
    if (buddy->GetRecord() && std::strcmp(buddy->GetName(), name) == 0) return buddy;
  }
  return nullptr;
}

int SipEngineImpl::GetFriendCount() { return static_cast<int>(bctbx_list_size(friends_)); }

SipFriend* SipEngineImpl::GetFriend(int index) {
  if (index < 0 || static_cast<size_t>(index) >= bctbx_list_size(friends_)) return nullptr;
  return static_cast<SipFriend_impl*>(bctbx_list_nth_data(friends_, index));
}
