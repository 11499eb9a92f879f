// The core's events as the facade turns them into observer calls.
#include <cstdio>
#include <cstring>

#include "SipEngine/api/SipEngineEvents.h"
#include "SipEngine/api/SipEngineImpl.h"
#include "SipEngine/core/call_core.h"

namespace {

// The cast relies on Init passing the engine itself to core_new as user data; a null result means
// the event is dropped.
SipEngineStateObserver* observer_of(CallCore* core) {
  auto* engine = static_cast<SipEngineImpl*>(core_get_user_data(core));
  return engine ? engine->observer() : nullptr;
}

void on_registration_state_changed(CallCore* core, ProxyConfig*, int state, const char*, int error_code) {
  SipEngineStateObserver* observer = observer_of(core);
  if (!observer) return;
  // Progress, success and clearing are reported with the fixed codes 100, 200 and 99; only a
  // failure carries the core's own error code. Other states are not reported.
  switch (state) {
    case RegistrationProgress: observer->OnRegistrationState(state, 100); break;
    case RegistrationOk: observer->OnRegistrationState(state, 200); break;
    case RegistrationCleared: observer->OnRegistrationState(state, 99); break;
    case RegistrationFailed: observer->OnRegistrationState(state, error_code); break;
    default: break;
  }
}

void on_call_log_updated(CallCore* core, CallLog* log) {
  SipEngineStateObserver* observer = observer_of(core);
  if (!observer) return;
  // The report lives on this stack frame, so the observer must copy whatever it needs before
  // OnCallReport returns.
  CallReport report{};
  call_report_from_log(log, &report);
  observer->OnCallReport(&report);
}

void on_dtmf_received(CallCore* core, SipCall*, int dtmf) {
  if (SipEngineStateObserver* observer = observer_of(core)) observer->OnDtmfReceived(dtmf);
}

void on_network_quality(CallCore* core, int round_trip_ms, const char* balance) {
  if (SipEngineStateObserver* observer = observer_of(core)) observer->OnNetworkQuality(round_trip_ms, balance);
}

// Texts are cut to their field; the cut is intended.
template <size_t N>
void copy_text(char (&field)[N], const char* text) {
  // One byte is kept for the terminator: in a field of 4, the text abcdef becomes abc and field[3]
  // is the zero. A null text has length 0 and leaves an empty field.
  size_t length = text ? strnlen(text, N - 1) : 0;
  if (length) std::memcpy(field, text, length);
  field[length] = '\0';
}

}  // namespace

void sip_engine_fill_core_callbacks(CoreCallbacks* table) {
  *table = CoreCallbacks{};
  table->registration_state_changed = on_registration_state_changed;
  table->call_log_updated = on_call_log_updated;
  table->dtmf_received = on_dtmf_received;
  table->network_quality = on_network_quality;
}

// The two parties are given by the user name of their address only, without domain or display
// name.
void call_report_from_log(const CallLog* log, CallReport* report) {
  copy_text(report->from, sal_address_get_username(log->from));
  copy_text(report->to, sal_address_get_username(log->to));
  report->status = log->status;
  report->direction = log->direction;
  report->duration = static_cast<int>(log->duration);
  report->video = log->video ? 1 : 0;
  copy_text(report->start_date, log->start_date);
  copy_text(report->record_file, log->record_file);
  report->user_datum = log->user_datum;
}

void sip_engine_log_handler(int level, const char* format, va_list args) {
  SipEngineImpl* engine = sip_engine_current();
  SipEngineStateObserver* observer = engine ? engine->observer() : nullptr;
  // Without an observer the line is not even formatted.
  if (!observer) return;
  char* line = nullptr;
  // After a failure vasprintf leaves line undefined, so it must be neither read nor freed.
  if (vasprintf(&line, format, args) < 0) return;
  // The text is freed right after this call; an observer that keeps log lines has to copy them.
  observer->OnLog(level, line);
  std::free(line);
}
