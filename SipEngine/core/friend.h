#pragma once
// Friend: a user whose presence we watch (outgoing subscription) and who may watch ours
// (incoming subscription, answered by its policy). The core keeps friends added by the facade
// and records of unknown users who subscribed to us (subscribers).
#include <cstdint>

#include "SipEngine/sal/sal.h"

struct CallCore;
struct BuddyInfo;

enum SubscribePolicy { SubscribeWait = 0, SubscribeDeny = 1, SubscribeAccept = 2 };

struct Friend {
  SIPAddress* address = nullptr;  // parameters removed
  SalOp* in_subscription = nullptr;
  SalOp* out_subscription = nullptr;
  int policy = SubscribeAccept;
  int status = PresenceOffline;  // the last notified one
  CallCore* core = nullptr;
  BuddyInfo* buddy_info = nullptr;
  uint8_t subscribe = 1;
  uint8_t out_active = 0;      // our SUBSCRIBE was sent or brought a NOTIFY
  uint8_t policy_pending = 0;  // the incoming subscription waits for its NOTIFY
  uint8_t apply_pending = 0;   // added while the core was starting up
  void* user_data = nullptr;
};

Friend* friend_new(const char* address);  // none when the text does not parse
void friend_destroy(Friend* buddy);
void friend_enable_subscribe(Friend* buddy, bool enabled);
bool friend_subscribe_enabled(const Friend* buddy);
void friend_set_policy(Friend* buddy, int policy);
int friend_get_policy(const Friend* buddy);
const SIPAddress* friend_get_address(const Friend* buddy);
void friend_set_user_data(Friend* buddy, void* data);
void* friend_get_user_data(const Friend* buddy);
const char* subscribe_policy_name(int policy);

int core_add_friend(CallCore* core, Friend* buddy);
void core_remove_friend(CallCore* core, Friend* buddy);
Friend* core_find_friend(CallCore* core, const char* address);
void friend_done(Friend* buddy);
void sip_friend_apply(Friend* buddy, CallCore* core);
void friend_close_subscriptions(Friend* buddy);
void core_notify_all_friends(CallCore* core, int status);

// The signalling layer's presence entries.
void core_subscription_requested(SalOp* op, const char* from);
void core_subscription_closed(SalOp* op, const char* from);
void core_presence_notified(SalOp* op, bool terminated, PresenceStatus status, const char* note);
