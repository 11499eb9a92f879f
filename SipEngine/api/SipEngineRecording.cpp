// The facade's call recording: the current call's microphone and playout go to two raw files while
// it runs; when recording stops, a detached thread mixes them into the call's WAV file.
#include <ortp/port.h>
#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "SipEngine/api/SipEngineImpl.h"
#include "SipEngine/api/record_file_name.h"
#include "SipEngine/core/call_log.h"
#include "SipEngine/core/sip_address.h"
#include "SipEngine/core/sip_call.h"
#include "SipEngine/media/MediaEngine.h"
#include "SipEngine/media/record_file_converter.h"
#include "SipEngine/sal/engine_log.h"
#include "platform/foundation/clock.h"

namespace {

// The far end: who called us, or whom we called.
const char* peer_user_of(const CallLog* log) {
  const SIPAddress* peer = log->direction == CallIncoming ? log->from : log->to;
  return peer ? sip_address_get_username(peer) : nullptr;
}

// The call's start on the wall clock: the core keeps it on the monotonic clock, for its timers.
int64_t wall_start_time(const SipCall* call) {
  const int64_t since_start_s = platform::clock_now_ms() / 1000 - call->start_time;
  return platform::clock_wall_seconds() - since_start_s;
}

// Runs on the conversion thread with its own copy of the path; the call and the engine may be gone.
void convert_recording(const std::string& path) {
  if (path.empty()) return;
  engine_message("Convert record file %s", path.c_str());
  const RecordConversion conversion = convert_record_file(path.c_str());
  if (conversion.result != 0)
    engine_error("Convert record file %s failed (voice engine error %d): raw files kept", path.c_str(),
                 conversion.voice_error);
}

void* conversion_thread(void* argument) {
  std::string* path = static_cast<std::string*>(argument);
  convert_recording(*path);
  delete path;
  return nullptr;
}

// Without a thread the conversion runs here: a late WAV file is better than raw files left behind.
void start_conversion(const char* record_file) {
  std::string* path = new std::string(record_file);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  ortp_thread_t thread;
  const int started = ortp_thread_create(&thread, &attributes, conversion_thread, path);
  pthread_attr_destroy(&attributes);
  if (started != 0) {
    engine_warning("No thread for the record file conversion: converting now");
    conversion_thread(path);
  }
}

}  // namespace

int SipEngineImpl::StartRecording(const char* folder, int order) {
  SipCall* call = current_call();
  if (!call) return -1;
  if (call_get_audio_channel_id(call) == -1 || call_get_recording(call)) return 0;
  CallLog* log = call_get_log(call);
  const std::string path = record_file_take_path(folder, order, wall_start_time(call), peer_user_of(log));
  if (path.empty()) {
    engine_error("No record file name left that fits in %s: recording refused", folder ? folder : "(none)");
    return -1;
  }
  std::snprintf(log->record_file, sizeof log->record_file, "%s", path.c_str());
  engine_message("Start recording: %s", log->record_file);
  if (media_engine_) media_engine_->StartRecording(call_get_audio_channel_id(call), log->record_file);
  call_set_recording(call, true);
  return 0;
}

bool SipEngineImpl::IsRecording() {
  SipCall* call = current_call();
  return call && call_get_recording(call);
}

int SipEngineImpl::StopRecording(int, int, int) {
  SipCall* call = current_call();
  if (!call || !call_get_recording(call)) return -1;
  call_set_recording(call, false);
  if (media_engine_) media_engine_->StopRecording(call_get_audio_channel_id(call));
  start_conversion(call_get_log(call)->record_file);
  return 0;
}
