#pragma once
// Subscriptions (RFC 3265): ours (sid), refreshed before they expire and told about by NOTIFY,
// and the peer's (nid), answered and notified by the caller. Used under the stack lock.
#include <memory>
#include <string>
#include <vector>

#include "dialog.h"

namespace exosip {

struct Subscription {
  Subscription() = default;
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription();

  int sid = 0;
  Dialog dialog;                        // made by the first 2xx or NOTIFY
  osip_message_t* request = nullptr;    // the last SUBSCRIBE sent (retries, refreshes, Event)
  int pending_tid = 0;
  int expires = 0;                      // asked for in the last SUBSCRIBE
  bool answered = false;                // a 2xx came for the first SUBSCRIBE
  int64_t refresh_at_ms = 0;            // 0: none scheduled
  int64_t expires_at_ms = 0;
  bool terminated = false;              // ended: by the notifier, by expiry, or refused
  int retries = 0;
};

struct InSubscription {
  InSubscription() = default;
  InSubscription(const InSubscription&) = delete;
  InSubscription& operator=(const InSubscription&) = delete;
  ~InSubscription();

  int nid = 0;
  Dialog dialog;
  osip_message_t* request = nullptr;  // the last SUBSCRIBE received
  int expires = 0;
  int64_t expires_at_ms = 0;          // 0 until accepted
  bool terminated = false;            // our final NOTIFY is out, or the subscriber went away
  std::vector<int> tids;              // its transactions (SUBSCRIBEs and our NOTIFYs)
};

std::vector<std::unique_ptr<Subscription>>& subscriptions_list();
std::vector<std::unique_ptr<InSubscription>>& insubscriptions_list();

// Answers of our SUBSCRIBE (answer NULL: no answer at all) and of our NOTIFY.
void subscription_on_answer(osip_transaction_t* tr, osip_message_t* answer);
void notification_on_answer(osip_transaction_t* tr, osip_message_t* answer);
// A NOTIFY for one of our subscriptions; a SUBSCRIBE new or within an incoming one.
int subscription_on_notify(osip_transaction_t* tr, osip_message_t* notify);
int insubscription_on_subscribe(osip_transaction_t* tr, osip_message_t* subscribe);

int subscription_default_action(eXosip_event_t* je);
void subscriptions_run_due();
void insubscriptions_run_due();
int64_t subscriptions_next_due_ms();

}  // namespace exosip
