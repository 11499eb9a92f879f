// Call logs: made with each call, completed when it ends, the newest 15 kept by the core.
#include <cstdio>
#include <ctime>

#include "SipEngine/core/call_core.h"
#include "SipEngine/core/call_log.h"
#include "platform/foundation/clock.h"

// The log is filled at the start of the call, so its date is when the call was placed or received,
// not when it was answered.
CallLog* call_log_new(int direction, SIPAddress* from, SIPAddress* to) {
  auto* log = new CallLog();
  log->direction = direction;
  log->from = from;
  log->to = to;
  time_t now = static_cast<time_t>(platform::clock_wall_seconds());
  struct tm local {};
  localtime_r(&now, &local);
  std::strftime(log->start_date, sizeof log->start_date, "%Y-%m-%d %H:%M", &local);
  return log;
}

void call_log_destroy(CallLog* log) {
  if (!log) return;
  sal_address_destroy(log->from);
  sal_address_destroy(log->to);
  delete log;
}

// Hands the finished log to the core's list, which owns it from here on. For a missed call
// log->status is not written; it relies on the value set earlier, as core_call_terminated does.
void call_log_completed(CallCore* core, CallLog* log, int status, int video, unsigned duration) {
  log->video = video ? 1 : 0;
  log->duration = duration;
  if (status == CallMissed) {
    core->missed_calls++;
    char text[64];
    std::snprintf(text, sizeof text, "You have missed %i calls.", core->missed_calls);
    if (core->callbacks.display_status) core->callbacks.display_status(core, text);
  } else {
    log->status = status;
  }
  core->call_logs = bctbx_list_prepend(core->call_logs, log);
  // Logs are prepended, so the last is the oldest. With a limit of 15, a sixteenth drops one. The
  // limit must be at least 1, or the new log would be freed before the callback gets it.
  if (static_cast<int>(bctbx_list_size(core->call_logs)) > core->max_call_logs) {
    bctbx_list_t* oldest = bctbx_list_last_elem(core->call_logs);
    call_log_destroy(static_cast<CallLog*>(oldest->data));
    core->call_logs = bctbx_list_erase_link(core->call_logs, oldest);
  }
  if (core->callbacks.call_log_updated) core->callbacks.call_log_updated(core, log);
}

const bctbx_list_t* core_get_call_logs(const CallCore* core) { return core->call_logs; }

int core_get_missed_calls_count(const CallCore* core) { return core->missed_calls; }

void core_free_call_logs(CallCore* core) {
  bctbx_list_free_with_data(core->call_logs, [](void* log) { call_log_destroy(static_cast<CallLog*>(log)); });
  // Cleared so that the core keeps no pointer to freed logs.
  core->call_logs = nullptr;
}
