// Answering calls and updates of a running call.
#include <cstring>

#include "SipEngine/core/call_core.h"
#include "SipEngine/core/call_operations.h"
#include "SipEngine/core/proxy_config.h"
#include "SipEngine/sal/engine_log.h"
#include "platform/foundation/clock.h"

namespace {

// Gives the call when the list holds exactly one. With none or several it gives none, so
// accept_call without a call never picks one arbitrarily.
SipCall* only_call(CallCore* core) {
  if (!core->calls || core->calls->next) return nullptr;
  return static_cast<SipCall*>(core->calls->data);
}

// The call being replaced is found through its op, whose user pointer leads back to the SipCall. A
// match on the call itself is ignored, or answering would end the very call being answered.
void end_replaced_call(CallCore* core, SipCall* call) {
  SalOp* replaced = sal_call_find_replaced(call->op);
  auto* other = replaced ? static_cast<SipCall*>(sal_op_get_user_pointer(replaced)) : nullptr;
  if (!other || other == call) return;
  engine_message("Call %p replaces call %p. This last one is going to be terminated automatically.",
                 static_cast<void*>(call), static_cast<void*>(other));
  terminate_call(core, other);
}

// The account is looked up by the domain of the log's To address, and the default account is used
// when none serves it. The default itself may be none.
ProxyConfig* answering_account(CallCore* core, SipCall* call) {
  ProxyConfig* account = core_account_for_domain(core, call->log->to);
  if (account && account != core->default_account) {
    engine_message("Overriding default proxy setting for this call:");
    engine_message("The used identity will be %s", account->identity ? account->identity : "");
  }
  return account ? account : core->default_account;
}

bool video_running(const SipCall* call) { return call_get_video_channel_id(call) >= 0; }

// Only a call not yet answered; a running or held call would be reported connected again.
bool answerable(const SipCall* call) {
  // The state is loaded once, so that all three comparisons judge the same value.
  const int state = call->state.load();
  return state == CallIdle || state == CallIncomingReceived || state == CallIncomingEarlyMedia;
}

}  // namespace

int accept_call(CallCore* core, SipCall* call, const CallParams* params) {
  if (!call) call = only_call(core);
  if (!call || !answerable(call)) return -1;
  end_replaced_call(core, call);
  // The contact has to be on the op before sal_call_accept, because the 200 answer carries it.
  if (char* contact = call_contact_for(core, call, answering_account(core, call))) {
    sal_op_set_contact(call->op, contact);
    osip_free(contact);
  }
  if (params) {
    call->params = *params;
    call_refresh_local_media(call);
    // The new parameters changed the local description, so a result computed earlier no longer
    // fits. Dropping it makes the sal_op_get_final_media below compute it from the refreshed
    // description.
    call_drop_final_media(call);
  }
  core->current_call = call;
  // From here on answerable() refuses the call, so a second accept_call returns -1.
  call_set_state(call, CallConnected, "Connected");
  MediaDescription* media = sal_op_get_final_media(call->op);
  sal_call_accept(call->op);
  core_display_status(core, "Connected.");
  // A failed ICE start does not fail the answer: the ICE transport is destroyed and the media is
  // set up without it.
  if (call->ice_link && call_start_ice(call) != 0) {
    engine_message("accept_call: ice transport nego failed!");
    call_stop_and_destroy_ice(call);
  }
  call_update_media(core, call, media);
  // In seconds, and set only once: a time already recorded is kept.
  if (!call->connection_time) call->connection_time = platform::clock_now_ms() / 1000;
  if (media) {
    call->state_arg = video_running(call);
    call_set_state(call, CallStreamsRunning, "Connected (streams running)");
  } else {
    // Nothing is negotiated yet, so CallStreamsRunning is not reported; the mark records that the
    // media is still owed.
    call->media_pending = 1;
  }
  engine_message("call answered.");
  return 0;
}

int update_call(CallCore* core, SipCall* call, const CallParams* params) {
  // Without parameters there is nothing to change: no request leaves and the result is still 0.
  if (!params) return 0;
  call->params = *params;
  call_refresh_local_media(call);
  core_display_status(core, "Modifying call parameters...");
  return sal_call_update(call->op);
}

int accept_call_update(CallCore* core, SipCall* call, const CallParams* params) {
  // Valid only while an update from the peer waits for its answer.
  if (call->state.load() != CallUpdatedByRemote) {
    engine_error("invalid state %s to call this function.", call_state_name(call->state.load()));
    return -1;
  }
  // Given parameters replace the call's own; without them the call keeps its own, but with video
  // switched on.
  if (params)
    call->params = *params;
  else
    call->params.video = 1;
  call_refresh_local_media(call);
  call_drop_final_media(call);
  MediaDescription* media = sal_op_get_final_media(call->op);
  // With no common media the running streams stay as they are, yet the update is still answered.
  if (media && !media_description_empty(media)) call_update_media(core, call, media);
  sal_call_accept(call->op);
  call_set_state(call, CallStreamsRunning, "Connected (streams running)");
  return 0;
}
