// Friend records and the core's friends list: making, adding, finding, applying settings, and
// ending subscriptions.
#include "SipEngine/core/friend.h"

#include <cstring>
#include <initializer_list>

#include "SipEngine/core/call_core.h"
#include "SipEngine/core/local_contact.h"
#include "SipEngine/core/proxy_config.h"
#include "SipEngine/core/sip_address.h"
#include "SipEngine/core/sip_setup.h"

namespace {

// Anything outside PresenceOnline to PresenceAltService goes out as offline. A negative status
// cast to unsigned becomes a huge number, so it ends up offline too.
PresenceStatus notified_status(unsigned status) {
  return status >= PresenceOnline && status <= PresenceAltService ? static_cast<PresenceStatus>(status)
                                                                  : PresenceOffline;
}

// Sends the one NOTIFY that an incoming subscription still waits for. Only the accept policy lets
// the real status through; wait and deny both show us as offline. The flag is cleared even when no
// subscription is left, so a later apply does not answer again.
void answer_pending_policy(Friend* buddy, CallCore* core) {
  if (!buddy->policy_pending) return;
  if (buddy->in_subscription) {
    const PresenceStatus status =
        buddy->policy == SubscribeAccept ? notified_status(core->presence_status) : PresenceOffline;
    sal_notify_presence(buddy->in_subscription, status, nullptr);
  }
  buddy->policy_pending = 0;
}

// Sends a SUBSCRIBE on a new op. An account matching the friend's domain supplies route, identity
// and contact; without one the core's own contact is the sender and route and contact stay null.
void subscribe_to(Friend* buddy, CallCore* core) {
  char* to = sip_address_as_string(buddy->address);
  const char* from = nullptr;
  const char* route = nullptr;
  const char* contact = nullptr;
  if (ProxyConfig* account = core_account_for_domain(core, buddy->address)) {
    route = account->route;
    from = account->identity;
    // The contact comes from the account's registration, so it stays null until a registration op
    // exists.
    contact = account->registration_op ? sal_op_get_contact(account->registration_op) : nullptr;
    if (contact) engine_message("Contact for subscribe has been fixed using proxy to %s", contact);
  } else {
    from = core_get_contact(core);
  }
  // The old op must be disposed before its pointer is overwritten below. On this path the last
  // known status is kept; only a friend without an outgoing subscription is reset to offline.
  if (buddy->out_subscription)
    sal_op_dispose(buddy->out_subscription);
  else
    buddy->status = PresenceOffline;
  SalOp* op = sal_op_create(core->sal);
  sal_op_set_route(op, route);
  sal_op_set_contact(op, contact);
  buddy->out_subscription = op;
  sal_subscribe_presence(op, from, to);
  // From here on sip_friend_apply sends no further SUBSCRIBE, until friend_close_subscriptions or
  // a terminating NOTIFY clears the flag.
  buddy->out_active = 1;
  // Only this text belongs to the function; sender, route and contact are borrowed from the
  // account or the core.
  osip_free(to);
}

}  // namespace

// Null or unparsable text gives null and a log line. The caller owns the new friend until
// core_add_friend puts it in the list.
Friend* friend_new(const char* text) {
  SIPAddress* parsed = text ? sip_address_new(text) : nullptr;
  if (!parsed) {
    engine_error("Cannot create friend for address [%s]", text ? text : "null");
    return nullptr;
  }
  SIPAddress* address = sip_address_clone(parsed);
  sip_address_destroy(parsed);
  if (!address) {
    engine_warning("Invalid friend sip uri: %s", text);
    return nullptr;
  }
  sip_address_clean(address);
  auto* buddy = new Friend();
  buddy->address = address;
  return buddy;
}

// Frees the address and the buddy info with the record, but neither ends subscriptions nor unlinks
// the friend from a list. Call friend_close_subscriptions first, or the ops lose their last
// pointer here. The user data is left to whoever set it.
void friend_destroy(Friend* buddy) {
  if (!buddy) return;
  sip_address_destroy(buddy->address);
  buddy_info_free(buddy->buddy_info);
  delete buddy;
}

// Changes the flag only; friend_done makes it take effect. Clearing it stops future SUBSCRIBEs but
// does not end one already running.
void friend_enable_subscribe(Friend* buddy, bool enabled) { buddy->subscribe = enabled ? 1 : 0; }
bool friend_subscribe_enabled(const Friend* buddy) { return buddy->subscribe != 0; }
void friend_set_policy(Friend* buddy, int policy) { buddy->policy = policy; }
int friend_get_policy(const Friend* buddy) { return buddy->policy; }
const SIPAddress* friend_get_address(const Friend* buddy) { return buddy->address; }
void friend_set_user_data(Friend* buddy, void* data) { buddy->user_data = data; }
void* friend_get_user_data(const Friend* buddy) { return buddy->user_data; }

const char* subscribe_policy_name(int policy) {
  switch (policy) {
    case SubscribeWait: return "wait";
    case SubscribeDeny: return "deny";
    case SubscribeAccept: return "accept";
    default:
      engine_warning("Invalid policy enum value.");
      return "wait";
  }
}

// Returns 0 when the friend is in the list afterwards, and -1 when it was refused. Once listed, it
// is destroyed by core_remove_friend or core_free_friends, so the caller must not destroy it as
// well.
int core_add_friend(CallCore* core, Friend* buddy) {
  // The core pointer is set by sip_friend_apply, so a friend that was already applied is refused
  // here.
  if (buddy->core) {
    engine_error("assert lf->lc==NULLfailed");
    return -1;
  }
  if (!buddy->address) {
    engine_error("assert lf->uri!=NULLfailed");
    return -1;
  }
  // This compares pointers, not addresses. It catches a friend added twice during startup, whose
  // core pointer is still null and so passes the first check.
  if (bctbx_list_find(core->friends, buddy)) {
    char* text = sip_address_as_string(buddy->address);
    engine_warning("Friend %s already in list, ignored.", text ? text : "unknown");
    osip_free(text);
    return 0;
  }
  core->friends = bctbx_list_append(core->friends, buddy);
  if (core->global_state == GlobalStartup)
    buddy->apply_pending = 1;
  else
    sip_friend_apply(buddy, core);
  return 0;
}

// A friend that goes stops watching and being watched: nothing of it is left in the stack.
void core_remove_friend(CallCore* core, Friend* buddy) {
  // The list gives up only its link. Closing has to come before destroying, because it needs the
  // ops stored in the record; the caller's pointer is dead afterwards.
  core->friends = bctbx_list_remove(core->friends, buddy);
  friend_close_subscriptions(buddy);
  friend_destroy(buddy);
}

// Compares user and host exactly, including case, and ignores everything else: a search for ann on
// one host also finds ann there on another port. An address lacking either part never matches, and
// the first match in list order wins.
Friend* core_find_friend(CallCore* core, const char* text) {
  SIPAddress* address = text ? sip_address_new(text) : nullptr;
  if (!address) return nullptr;
  Friend* found = nullptr;
  for (bctbx_list_t* item = core->friends; item && !found; item = item->next) {
    auto* buddy = static_cast<Friend*>(item->data);
    const char* user = sip_address_get_username(buddy->address);
    const char* host = sip_address_get_domain(buddy->address);
    const char* wanted_user = sip_address_get_username(address);
    const char* wanted_host = sip_address_get_domain(address);
    if (user && host && wanted_user && wanted_host && std::strcmp(user, wanted_user) == 0 &&
        std::strcmp(host, wanted_host) == 0)
      found = buddy;
  }
  sip_address_destroy(address);
  return found;
}

// Puts edited settings into effect. A friend that has no core yet is left alone, since its
// settings are read when it is first applied.
void friend_done(Friend* buddy) {
  if (!buddy) {
    engine_error("assert fr!=NULLfailed");
    return;
  }
  if (buddy->core) sip_friend_apply(buddy, buddy->core);
}

void sip_friend_apply(Friend* buddy, CallCore* core) {
  if (!buddy->address) {
    engine_warning("No sip url defined.");
    return;
  }
  buddy->core = core;
  answer_pending_policy(buddy, core);
  // Applying again is harmless while a subscription is active, because this check keeps a second
  // SUBSCRIBE from going out.
  if (buddy->subscribe && !buddy->out_active) {
    engine_message("Sending a new SUBSCRIBE");
    subscribe_to(buddy, core);
  }
  engine_message("sip_friend_apply() done.");
  core->buddy_lookup_pending = 1;
  buddy->apply_pending = 0;
}

void core_apply_pending_friends(CallCore* core) {
  for (bctbx_list_t* item = core->friends; item; item = item->next) {
    auto* buddy = static_cast<Friend*>(item->data);
    if (buddy->apply_pending) sip_friend_apply(buddy, core);
  }
}

// Each op is used for its closing message before it is disposed. The pointers are then cleared, so
// a second call finds nothing to do.
void friend_close_subscriptions(Friend* buddy) {
  if (buddy->out_subscription) {
    sal_unsubscribe(buddy->out_subscription);
    sal_op_dispose(buddy->out_subscription);
    buddy->out_subscription = nullptr;
    buddy->out_active = 0;
  }
  if (buddy->in_subscription) {
    sal_notify_close(buddy->in_subscription);
    sal_op_dispose(buddy->in_subscription);
    buddy->in_subscription = nullptr;
  }
}

// The records stay in their lists; core_free_friends destroys them, and must run after this
// because it does not close ops.
void core_close_friends(CallCore* core) {
  for (bctbx_list_t* list : {core->friends, core->subscribers})
    for (bctbx_list_t* item = list; item; item = item->next) friend_close_subscriptions(static_cast<Friend*>(item->data));
}

void core_free_friends(CallCore* core) {
  // Iterating over pointers to the two heads lets the loop null the core's own fields, not copies
  // of them.
  for (bctbx_list_t** list : {&core->friends, &core->subscribers}) {
    bctbx_list_free_with_data(*list, [](void* buddy) { friend_destroy(static_cast<Friend*>(buddy)); });
    *list = nullptr;
  }
}

void core_notify_all_friends(CallCore* core, int status) {
  engine_message("Notifying all friends that we are in status %i", status);
  // Accepted subscribers hear of each change as friends do.
  for (bctbx_list_t* list : {core->friends, core->subscribers})
    for (bctbx_list_t* item = list; item; item = item->next) {
      auto* buddy = static_cast<Friend*>(item->data);
      // In the subscribers list only accepted records are told; entries of the friends list are
      // not asked for their policy.
      if (buddy->in_subscription && (list == core->friends || buddy->policy == SubscribeAccept))
        sal_notify_presence(buddy->in_subscription, notified_status(static_cast<unsigned>(status)), nullptr);
    }
}
