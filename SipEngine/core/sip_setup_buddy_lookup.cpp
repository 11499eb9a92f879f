// Buddy lookups of the core's iteration: friends of the default account are looked up through
// its SIP setup provider, and each finished lookup's first result is attached to its friend.
#include "SipEngine/core/call_core.h"
#include "SipEngine/core/call_core_domains.h"
#include "SipEngine/core/friend.h"
#include "SipEngine/core/proxy_config.h"
#include "SipEngine/core/sip_address.h"
#include "SipEngine/core/sip_setup.h"

namespace {

// A friend qualifies when it has no info yet, its address has a user part and its domain leads to
// the default account, whose provider does the lookup.
bool wants_lookup(CallCore* core, const Friend* buddy) {
  return !buddy->buddy_info && sip_address_get_username(buddy->address) &&
         core_account_for_domain(core, buddy->address) == core->default_account;
}

// Makes one request for each qualifying friend and puts it on the core's list, where
// core_iterate_buddy_lookups later picks it up by its status.
void submit_lookups(CallCore* core, SipSetupContext* context) {
  for (bctbx_list_t* item = core->friends; item; item = item->next) {
    auto* buddy = static_cast<Friend*>(item->data);
    if (!wants_lookup(core, buddy)) continue;
    BuddyLookupRequest* request = sip_setup_context_create_buddy_lookup_request(context);
    // Without a request this friend is passed over and the loop goes on with the next.
    if (!request) continue;
    char* key = sip_address_as_string_uri_only(buddy->address);
    buddy_lookup_request_set_key(request, key);
    // The request holds its own copy of the key, so this text can go.
    osip_free(key);
    // Set before the submit, so that a provider which finishes within the call can put its own
    // status in place; set afterwards, it would overwrite that.
    buddy_lookup_request_set_status(request, BuddyLookupSubmitted);
    sip_setup_context_buddy_lookup_submit(context, request);
    core->buddy_lookups = bctbx_list_append(core->buddy_lookups, request);
  }
}

// Parses the text and compares addresses rather than strings. The first matching friend wins; a
// null or unparsable uri gives null.
Friend* friend_with_uri(CallCore* core, const char* uri) {
  SIPAddress* address = uri ? sip_address_new(uri) : nullptr;
  if (!address) return nullptr;
  Friend* found = nullptr;
  for (bctbx_list_t* item = core->friends; item && !found; item = item->next) {
    auto* buddy = static_cast<Friend*>(item->data);
    if (sip_address_weak_equal(buddy->address, address)) found = buddy;
  }
  sip_address_destroy(address);
  return found;
}

void attach_first_result(CallCore* core, BuddyLookupRequest* request) {
  // A lookup that failed or found nobody has no results, and its friend stays as it was.
  if (!request->results) return;
  auto* info = static_cast<BuddyInfo*>(request->results->data);
  Friend* buddy = friend_with_uri(core, info->sip_uri);
  if (!buddy) {
    engine_warning("Could not any friend with uri %s", info->sip_uri ? info->sip_uri : "");
    return;
  }
  // The friend keeps the result; the request is freed without it.
  request->results = bctbx_list_erase_link(request->results, request->results);
  // Frees the info the friend had until now; from here on the friend owns the new one.
  buddy_info_free(buddy->buddy_info);
  buddy->buddy_info = info;
  engine_message("%s has a BuddyInfo assigned with image %p", info->sip_uri ? info->sip_uri : "",
                 static_cast<void*>(info->image_data));
  if (core->callbacks.buddy_info_updated) core->callbacks.buddy_info_updated(core, buddy);
}

}  // namespace

// Needs a default account with a provider context; without one, requests already on the list wait.
// New lookups are submitted first, so one that finishes during its submit is handled in this same
// call.
void core_iterate_buddy_lookups(CallCore* core) {
  SipSetupContext* context = core->default_account ? proxy_config_get_sip_setup_context(core->default_account) : nullptr;
  if (!context) return;
  if (core->buddy_lookup_pending && (sip_setup_context_get_capabilities(context) & SipSetupCanBuddyLookup)) {
    submit_lookups(core, context);
    // Cleared after one pass over the friends, so later iterations only collect answers until the
    // flag is set again.
    core->buddy_lookup_pending = 0;
  }
  for (bctbx_list_t* item = core->buddy_lookups; item;) {
    auto* request = static_cast<BuddyLookupRequest*>(item->data);
    // The step comes before the removal below, which frees the list cell the loop stands on.
    item = item->next;
    // Other states stay on the list and are looked at again at the next iteration.
    if (request->status != BuddyLookupDone && request->status != BuddyLookupFailed) continue;
    attach_first_result(core, request);
    // Taken off the list before it is freed, so the list holds no pointer to a dead request.
    core->buddy_lookups = bctbx_list_remove(core->buddy_lookups, request);
    sip_setup_context_buddy_lookup_free(context, request);
  }
}
