// The facade's call operations: placing, answering, updating, holding, ending and transferring
// calls, and DTMF.
#include <osipparser2/osip_port.h>

#include <string>

#include "SipEngine/api/SipEngineImpl.h"
#include "SipEngine/api/dial_text.h"
#include "SipEngine/core/call_core.h"
#include "SipEngine/core/call_operations.h"
#include "SipEngine/core/proxy_config.h"
#include "SipEngine/core/sip_address.h"
#include "SipEngine/core/sip_call.h"
#include "SipEngine/media/MediaEngine.h"

namespace {

constexpr size_t kNormalisedNumberSize = 384;

unsigned media_flags_for(int video) { return video ? MediaAudio | MediaVideo : MediaAudio; }

// Telephone-event code of a DTMF character; 255 for any other character.
int telephone_event_of(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit == '*') return 10;
  if (digit == '#') return 11;
  return 255;
}

// The key of a received telephone event (RFC 4733: 0-9, *, #, A-D); 0 for events that are no key.
char digit_of_telephone_event(int event) {
  constexpr char kKeys[] = "0123456789*#ABCD";
  return event >= 0 && event < 16 ? kKeys[event] : '\0';
}

// A copy of the call's parameters with the media flags for the video flag.
CallParams params_with_video(const SipCall* call, int video) {
  CallParams params = *call_get_params(call);
  params.media_flags = media_flags_for(video);
  return params;
}

// Takes over an osip text.
std::string take_text(char* text) {
  std::string out = text ? text : "";
  osip_free(text);
  return out;
}

}  // namespace

// The default account's identity with the normalised number as its user part; empty without a
// default account. Unlike the core's own step (resolve_with_default_account) it keeps the
// identity's display name, so the two stay apart.
std::string SipEngineImpl::number_to_address(const char* number, bool uri_only) const {
  ProxyConfig* account = default_account();
  if (!account) return {};
  char normalised[kNormalisedNumberSize];
  proxy_config_normalize_number(account, number, normalised, sizeof normalised);
  SIPAddress* address = sip_address_new(core_identity(core_));
  if (!address) return {};
  sip_address_set_username(address, normalised);
  std::string text = take_text(uri_only ? sip_address_as_string_uri_only(address) : sip_address_as_string(address));
  sip_address_destroy(address);
  return text;
}

// The make-call procedure. 0 also when the core made no call: only the missing events show it.
int SipEngineImpl::place_call(const char* number, int video, bool auto_answer, SipCall** made) {
  *made = nullptr;
  if (!initialised_ || !number) return -1;
  // The number goes into the callee's address by formatting: nothing may change its structure.
  if (!dial_number_is_safe(number)) return -1;
  core_set_default_media_flags(core_, media_flags_for(video));
  pause_all_calls(core_);
  const std::string destination = number_to_address(number, false);
  if (destination.empty()) return 0;
  *made = auto_answer ? core_invite_auto_answer(core_, destination.c_str()) : core_invite(core_, destination.c_str());
  return 0;
}

int SipEngineImpl::MakeCall(const char* number, int video) {
  SipCall* call;
  return place_call(number, video, false, &call);
}

int SipEngineImpl::MakeAutoAnswerCall(const char* number, int video) {
  SipCall* call;
  return place_call(number, video, true, &call);
}

int SipEngineImpl::MakeCallWithUserData(const char* number, int video, int user_datum) {
  SipCall* call;
  const int result = place_call(number, video, false, &call);
  if (result != 0) return result;
  if (call)
    call_set_user_datum(call, user_datum);
  else
    engine_warning("can't create new call !!");
  return 0;
}

int SipEngineImpl::MakeCallToUri(const char* uri, int video) {
  if (!initialised_ || !uri || !dial_uri_is_safe(uri)) return -1;
  core_set_default_media_flags(core_, media_flags_for(video));
  pause_all_calls(core_);
  core_invite(core_, uri);
  return 0;
}

int SipEngineImpl::EnableAutoAnswer(int enabled) {
  if (!initialised_) return -1;
  core_set_auto_answer(core_, enabled != 0);
  return 0;
}

SipCall* SipEngineImpl::current_call() const { return initialised_ ? core_get_current_call(core_) : nullptr; }

int SipEngineImpl::SetCallUserData(int user_datum) {
  SipCall* call = current_call();
  if (!call) return -1;
  call_set_user_datum(call, user_datum);
  return 0;
}

int SipEngineImpl::AnswerCall(int video) {
  SipCall* call = current_call();
  if (!call) return -1;
  const CallParams params = params_with_video(call, video);
  return accept_call(core_, call, &params);
}

int SipEngineImpl::TerminateCall() {
  if (!initialised_) return -1;
  terminate_all_calls(core_);
  return 0;
}

int SipEngineImpl::TransferCall(const char* number) {
  if (!initialised_ || !number || !default_account()) return -1;
  if (!dial_number_is_safe(number)) return -1;
  transfer_call(core_, current_call(), number_to_address(number, true).c_str());
  return 0;
}

bool SipEngineImpl::IsIncomingCall() {
  SipCall* call = current_call();
  return call && call_get_direction(call) == CallIncoming;
}

int SipEngineImpl::GetCallDuration() {
  SipCall* call = current_call();
  return call ? call_get_duration(call) : 0;
}

int SipEngineImpl::SetDefaultMediaFlags(int flags) {
  if (!initialised_) return -1;
  core_set_default_media_flags(core_, static_cast<unsigned>(flags));
  return 0;
}

int SipEngineImpl::UpdateCall(int video) {
  if (!initialised_) return -1;
  if (SipCall* call = current_call()) {
    const CallParams params = params_with_video(call, video);
    update_call(core_, call, &params);
  }
  return 0;
}

int SipEngineImpl::AcceptCallUpdate(int video) {
  if (!initialised_) return -1;
  if (SipCall* call = current_call()) {
    const CallParams params = params_with_video(call, video);
    accept_call_update(core_, call, &params);
  }
  return 0;
}

int SipEngineImpl::PauseCall() {
  if (!initialised_) return -1;
  if (SipCall* call = current_call()) pause_call(core_, call);
  return 0;
}

int SipEngineImpl::ResumeCall() {
  if (!initialised_) return -1;
  if (SipCall* call = current_call()) resume_call(core_, call);
  return 0;
}

int SipEngineImpl::SetDtmfMode(DtmfMode mode) {
  if (!initialised_) return -1;
  core_set_use_rfc2833(core_, mode == DtmfRfc2833 || mode == DtmfBoth);
  core_set_use_sip_info(core_, mode == DtmfSipInfo || mode == DtmfBoth);
  return 0;
}

// Mode 2 sends both; a mode outside 0 to 2 leaves both flags off and so sends RFC 2833.
int SipEngineImpl::SendDtmf(char digit) {
  const int code = telephone_event_of(digit);
  SipCall* call = current_call();
  if (!call) return -1;
  const bool sip_info = core_get_use_sip_info(core_);
  if (core_get_use_rfc2833(core_) || !sip_info) send_rfc2833_dtmf(call, code);
  if (sip_info) send_dtmf(core_, digit);
  return 0;
}

// Telephone events travel in the call's audio channel, which the media engine owns.
void SipEngineImpl::send_rfc2833_dtmf(SipCall* call, int code) {
  if (call_get_audio_channel_id(call) < 0) {
    engine_error("we cannot send RFC2833 dtmf when we are not in communication");
    return;
  }
  // Out of band, with the local tone the user expects to hear.
  media_engine_->SendDtmf(call_get_audio_channel_id(call), code, true, true);
}

// Keys the peer sent as telephone events reach the host as the digits of a SIP INFO do.
void SipEngineImpl::report_received_telephone_events() {
  SipCall* call = current_call();
  const int channel = call ? call_get_audio_channel_id(call) : -1;
  if (channel < 0 || !media_engine_ || !core_->callbacks.dtmf_received) return;
  for (int event = media_engine_->TakeReceivedTelephoneEvent(channel); event >= 0;
       event = media_engine_->TakeReceivedTelephoneEvent(channel))
    if (const char digit = digit_of_telephone_event(event)) core_->callbacks.dtmf_received(core_, call, digit);
}

int SipEngineImpl::GetCallStatistics(CallStatistics* statistics) {
  SipCall* call = current_call();
  if (!call || !statistics || !media_engine_) return -1;
  return media_engine_->GetRTCPStatistics(call_get_audio_channel_id(call), *statistics);
}

// This system has no video channel: the size and bitrate would go to the media engine's video
// placeholders, which do nothing, so only the index is kept and their -1 is the result.
int SipEngineImpl::SetVideoSize(int index) {
  if (!initialised_) return -1;
  video_size_ = index;
  return -1;
}
