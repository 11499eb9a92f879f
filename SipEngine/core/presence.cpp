// The core's side of presence: subscriptions others open and close with us, and the NOTIFYs
// our own subscriptions bring.
#include "SipEngine/core/call_core.h"
#include "SipEngine/core/friend.h"
#include "SipEngine/core/proxy_config.h"
#include "SipEngine/core/sip_address.h"

namespace {

CallCore* core_of(const SalOp* op) { return sal_context_get_user_data(sal_op_get_context(op)); }

// Returns the first match or null. The matchers are plain function pointers that capture nothing,
// so the value sought travels through the untyped key.
Friend* find_in(bctbx_list_t* list, bool (*matches)(const Friend*, const void*), const void* key) {
  for (bctbx_list_t* item = list; item; item = item->next)
    if (matches(static_cast<Friend*>(item->data), key)) return static_cast<Friend*>(item->data);
  return nullptr;
}

Friend* with_address(bctbx_list_t* list, const SIPAddress* address) {
  return find_in(
      list,
      [](const Friend* buddy, const void* key) {
        return sip_address_weak_equal(buddy->address, static_cast<const SIPAddress*>(key));
      },
      address);
}

Friend* with_in_subscription(bctbx_list_t* list, const SalOp* op) {
  return find_in(list, [](const Friend* buddy, const void* key) { return buddy->in_subscription == key; }, op);
}

// The op becomes the friend's incoming subscription, replacing an older one.
void take_in_subscription(Friend* buddy, SalOp* op) {
  // When the same op arrives again it must not be disposed, as it is about to be stored.
  if (buddy->in_subscription && buddy->in_subscription != op) sal_op_dispose(buddy->in_subscription);
  buddy->in_subscription = op;
}

// The answer should carry the contact of the account responsible for the subscriber's domain.
// Without a registered account and its contact, the op is left unchanged.
void fix_contact_by_account(CallCore* core, SalOp* op, const SIPAddress* from) {
  ProxyConfig* account = core_account_for_domain(core, from);
  const char* contact = account && account->registration_op ? sal_op_get_contact(account->registration_op) : nullptr;
  if (!contact) return;
  sal_op_set_contact(op, contact);
  engine_message("Contact for next subscribe answer has been fixed using proxy to %s", contact);
}

PresenceStatus own_status(const CallCore* core) {
  return core->presence_status <= PresenceAltService ? static_cast<PresenceStatus>(core->presence_status)
                                                     : PresenceOffline;
}

// The stored policy decides. Deny ends the op at once; accept and wait hand it to the record,
// which disposes of any older one.
void known_subscriber(CallCore* core, Friend* record, SalOp* op, const char* text) {
  if (record->policy == SubscribeDeny) {
    engine_message("Rejecting %s because we already rejected it once.", text);
    sal_subscribe_decline(op);
    sal_op_dispose(op);
  } else if (record->policy == SubscribeAccept) {
    // An accepted subscriber subscribing afresh (after a restart, say) is accepted again.
    take_in_subscription(record, op);
    sal_subscribe_accept(op);
    sal_notify_presence(op, own_status(core), nullptr);
  } else {
    // Unanswered, the subscription waits with the record for its policy to change.
    engine_message("New subscriber found in friend list, in %s state.", subscribe_policy_name(record->policy));
    take_in_subscription(record, op);
    record->policy_pending = 1;
  }
}

// Unknown subscribers are accepted without asking, and the new record goes to the core's
// subscribers list, which owns it from then on.
void new_subscriber(CallCore* core, SalOp* op, const char* from, const char* text) {
  sal_subscribe_accept(op);
  Friend* record = friend_new(from);
  // Without a record nothing would hold the op, so it is disposed here.
  if (!record) {
    sal_op_dispose(op);
    return;
  }
  record->in_subscription = op;
  record->policy = SubscribeAccept;
  core->subscribers = bctbx_list_append(core->subscribers, record);
  // The subscriber learns our status at once, as every accepted subscription must.
  sal_notify_presence(op, own_status(core), nullptr);
  // The application hears of the subscriber only after the acceptance and the first NOTIFY. The
  // text is freed once the callback has returned, so a callback that needs it longer must copy it.
  if (core->callbacks.new_subscription_request) core->callbacks.new_subscription_request(core, record, text);
}

}  // namespace

// Takes charge of the op: it ends up stored in a friend or subscriber record, or is disposed.
// Friends are searched before subscribers, so a user in both lists is treated as a friend.
void core_subscription_requested(SalOp* op, const char* from) {
  CallCore* core = core_of(op);
  SIPAddress* address = from ? sip_address_new(from) : nullptr;
  if (!address) {
    sal_op_dispose(op);
    return;
  }
  sip_address_clean(address);
  char* text = sip_address_as_string(address);
  engine_message("Receiving new subscription from %s.", text);
  // Done before any branch answers, so that the answer already uses this contact.
  fix_contact_by_account(core, op, address);
  if (Friend* buddy = with_address(core->friends, address)) {
    take_in_subscription(buddy, op);
    // Set before friend_done, which through sip_friend_apply sends the NOTIFY the policy calls
    // for. A friend not yet applied to the core keeps the flag, and its NOTIFY follows when
    // startup ends.
    buddy->policy_pending = 1;
    sal_subscribe_accept(op);
    friend_done(buddy);
  } else if (Friend* record = with_address(core->subscribers, address)) {
    known_subscriber(core, record, op, text);
  } else {
    new_subscriber(core, op, from, text);
  }
  osip_free(text);
  sip_address_destroy(address);
}

// The record survives without its subscription, so a returning subscriber is found again with the
// same policy. An op no record knows is only logged, then disposed like the others.
void core_subscription_closed(SalOp* op, const char*) {
  CallCore* core = core_of(op);
  Friend* buddy = with_in_subscription(core->friends, op);
  if (!buddy) buddy = with_in_subscription(core->subscribers, op);
  if (buddy)
    buddy->in_subscription = nullptr;
  else
    engine_warning("Receiving unsuscribe for unknown in-subscribtion from %s", sal_op_get_from(op) ? sal_op_get_from(op) : "");
  sal_op_dispose(op);
}

void core_presence_notified(SalOp* op, bool terminated, PresenceStatus status, const char*) {
  CallCore* core = core_of(op);
  // Statuses from online to do-not-disturb are kept as they are, moved and alternative service
  // both become moved, and the rest counts as offline.
  int kept = PresenceOffline;
  if (status >= PresenceOnline && status <= PresenceDoNotDisturb) kept = status;
  if (status == PresenceMoved || status == PresenceAltService) kept = PresenceMoved;
  // Only the friends list is searched, because subscribers' records are never subscribed to from
  // here.
  Friend* buddy = find_in(
      core->friends, [](const Friend* each, const void* key) { return each->out_subscription == key; }, op);
  if (buddy) {
    buddy->status = kept;
    // A NOTIFY proves that the subscription lives, so no new SUBSCRIBE is sent for it.
    buddy->out_active = 1;
    if (core->callbacks.notify_presence_received) core->callbacks.notify_presence_received(core, buddy);
  } else {
    engine_message("But this person is not part of our friend list, so we don't care.");
  }
  // A terminated subscription loses its op even when no friend owns it. Clearing the friend's
  // pointer and flag avoids a second disposal and lets the next sip_friend_apply subscribe again.
  if (!terminated) return;
  sal_op_dispose(op);
  if (buddy) {
    buddy->out_subscription = nullptr;
    buddy->out_active = 0;
  }
}
