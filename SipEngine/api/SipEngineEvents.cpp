// The core's events as the facade turns them into observer calls.
#include <cstdio>
#include <cstring>

#include "SipEngine/api/ChatSessionEvents.h"
#include "SipEngine/api/SipEngineEvents.h"
#include "SipEngine/api/SipEngineImpl.h"
#include "SipEngine/core/call_core.h"
#include "SipEngine/core/proxy_config.h"
#include "SipEngine/core/sip_address.h"
#include "SipEngine/core/sip_call.h"

namespace {

// OnDataCallConnectInfo's own numbers for the path.
enum DataConnectMode { DataConnectPeerToPeer = 0, DataConnectRelay = 1 };

// The cast relies on Init passing the engine itself to core_new as user data; a null result means
// the event is dropped.
SipEngineStateObserver* observer_of(CallCore* core) {
  auto* engine = static_cast<SipEngineImpl*>(core_get_user_data(core));
  return engine ? engine->observer() : nullptr;
}

void on_registration_state_changed(CallCore* core, ProxyConfig*, int state, const char*, int error_code) {
  SipEngineStateObserver* observer = observer_of(core);
  if (!observer) return;
  switch (state) {
    case AccountRegistrationProgress: observer->OnRegistrationState(RegistrationProgress, 100); break;
    case AccountRegistrationOk: observer->OnRegistrationState(RegistrationOk, 200); break;
    case AccountRegistrationCleared: observer->OnRegistrationState(RegistrationCleared, 99); break;
    case AccountRegistrationFailed: observer->OnRegistrationState(RegistrationFailed, error_code); break;
    default: break;
  }
}

// The remote party's display name when it has one, else its user name.
const char* peer_name(const SipCall* call) {
  const CallLog* log = call_get_log(call);
  const SIPAddress* remote = call_get_direction(call) == CallIncoming ? log->from : log->to;
  const char* display = sip_address_get_display_name(remote);
  return display ? display : sip_address_get_username(remote);
}

int current_video(SipCall* call) {
  const CurrentParams* current = call_get_current_params(call);
  return current && current->video ? 1 : 0;
}

void report_new_call(SipEngineStateObserver* observer, SipCall* call, int state) {
  int video;
  if (state == CallOutgoingInit) {
    video = call_get_params(call)->video ? 1 : 0;
    engine_message("out goning video %s", video ? "true" : "false");
  } else {
    video = current_video(call);
  }
  observer->OnNewCall(call_get_direction(call), peer_name(call), video);
}

void on_call_state_changed(CallCore* core, SipCall* call, int state, const char*, int state_arg) {
  SipEngineStateObserver* observer = observer_of(core);
  if (!observer) return;
  switch (state) {
    case CallIncomingReceived:
    case CallOutgoingInit: report_new_call(observer, call, state); break;
    case CallOutgoingProgress: observer->OnCallProcessing(); break;
    case CallOutgoingRinging: observer->OnCallRinging(0); break;
    case CallOutgoingEarlyMedia: observer->OnCallRinging(1); break;
    case CallConnected: observer->OnCallConnected(); break;
    case CallStreamsRunning: observer->OnCallStreamsRunning(current_video(call)); break;
    case CallPaused: observer->OnCallPaused(); break;
    case CallResuming: observer->OnCallResume(); break;
    case CallResumedByRemote: observer->OnCallResumeByRemote(); break;
    case CallError: observer->OnCallFailed(state_arg); break;
    case CallEnd: observer->OnCallEnded(); break;
    case CallPausedByRemote: observer->OnCallPausedByRemote(); break;
    case CallUpdatedByRemote: observer->OnCallUpdatedByRemote(current_video(call)); break;
    case CallUpdated: observer->OnCallUpdated(current_video(call)); break;
    default: break;
  }
}

// A data-only call's ICE path: both components' pairs, reported once the call has let its ICE
// transport go (the data channel runs on without it). Without both pairs nothing changes.
void report_data_call_ice_path(SipEngineStateObserver* observer, SipCall* call) {
  IcePair rtp, rtcp;
  if (!call_get_ice_pair(call, 1, &rtp) || !call_get_ice_pair(call, 2, &rtcp)) return;
  call_stop_and_destroy_ice(call);
  observer->OnDataCallConnectInfo(DataConnectPeerToPeer, rtp.local_address, rtp.local_port, rtcp.local_port,
                                  rtp.remote_address, rtp.remote_port, rtcp.remote_port);
}

// A data-only call without ICE goes through the relay; its ports are given RTCP's first.
void report_data_call_relay(SipEngineStateObserver* observer, SipCall* call) {
  DataRelayInfo relay;
  if (call_get_data_relay_info(call, &relay) != 0) return;
  observer->OnDataCallConnectInfo(DataConnectRelay, relay.local_address, relay.local_port + 1, relay.local_port,
                                  relay.remote_address, relay.remote_port + 1, relay.remote_port);
}

void on_media_streams_connected(CallCore* core, int mode) {
  SipEngineStateObserver* observer = observer_of(core);
  SipCall* call = observer ? core_get_current_call(core) : nullptr;
  if (!call) return;
  if (!call_is_data_only(call))
    observer->OnCallMediaStreamsConnected(mode);
  else if (mode == MediaConnectIcePair)
    report_data_call_ice_path(observer, call);
  else
    report_data_call_relay(observer, call);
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
  table->call_state_changed = on_call_state_changed;
  table->call_log_updated = on_call_log_updated;
  table->dtmf_received = on_dtmf_received;
  table->network_quality = on_network_quality;
  table->media_streams_connected = on_media_streams_connected;
  sip_engine_fill_chat_callbacks(table);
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
