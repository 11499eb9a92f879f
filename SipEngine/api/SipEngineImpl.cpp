// The engine facade: life cycle, logging, observers, and the operations that only reach the core.
#include "SipEngine/api/SipEngineImpl.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <nettle/arcfour.h>

#include "SipEngine/api/SipEngineEvents.h"
#include "SipEngine/api/VIE_RTCP_Callback.h"
#include "SipEngine/core/call_core.h"
#include "SipEngine/core/call_core_domains.h"
#include "SipEngine/media/MediaEngine.h"
#include "SipEngine/sipstack/udp_transport.h"

#ifndef SIPENGINE_TLS_KEY
#error "SIPENGINE_TLS_KEY (10 bytes) is a build setting"
#endif

namespace {

constexpr int kEngineIncomingCallTimeoutS = 15;
constexpr int kQualityProbeIntervalS = 15;

// Read by the log handler on any thread.
std::atomic<SipEngineImpl*> current_engine{nullptr};
// One table serves every engine in the process. The core is given its address, so it cannot live
// on Init's stack; each Init fills it with the same entries.
CoreCallbacks core_callbacks{};

}  // namespace

SipEngineImpl* sip_engine_current() { return current_engine.load(); }

void sip_engine_set_current(SipEngineImpl* engine) { current_engine.store(engine); }

const VoiceTraceSettings& sip_engine_trace_settings() { return voice_trace_settings(); }

SipEngine* CreateSipEngine() { return new SipEngineImpl(); }

// Returns 1 when an engine was deleted and 0 when there was none. The caller's pointer is cleared,
// so a second call is harmless.
int DeleteSipEngine(SipEngine*& engine) {
  if (!engine) return 0;
  delete engine;
  engine = nullptr;
  return 1;
}

SipEngineImpl::SipEngineImpl() = default;

SipEngineImpl::~SipEngineImpl() {
  if (initialised_) Terminate();
  // What an Init whose core could not start left behind.
  release_media_engine();
  delete rtcp_observer_;
  SipEngineImpl* self = this;
  current_engine.compare_exchange_strong(self, nullptr);
  free_secret(tls_key_password_);
  free_secret(tls_cert_data_);
  free_secret(tls_key_data_);
  bctbx_list_free(friends_);
  bctbx_list_free(chat_sessions_);
}

void SipEngineImpl::report_state(int state) {
  if (SipEngineStateObserver* registered = observer()) registered->OnSipEngineState(state);
}

// Returns -1 when the engine is already running or the voice engine does not start, and -2 when
// the core cannot be made. The trace settings are copied first, before start_media creates the
// voice engine.
int SipEngineImpl::Init() {
  VoiceTraceSettings& trace_settings = voice_trace_settings();
  trace_settings.filter = trace_filter_;
  trace_settings.callback = trace_callback_;
  std::snprintf(trace_settings.file, sizeof trace_settings.file, "%s", trace_file_set_ ? trace_file_ : "");
  trace_settings.file_set = trace_file_set_;
  report_state(SipEngineInitialising);
  if (initialised_) {
    report_state(SipEngineFailed);
    return -1;
  }
  // Must be read before start_media, which makes this engine the current one while it points the
  // data providers.
  SipEngineImpl* previous = current_engine.load();
  if (start_media() != 0) {
    report_state(SipEngineFailed);
    return -1;
  }
  sip_engine_fill_core_callbacks(&core_callbacks);
  // SIP datagrams go through our UDP transport, which scrambles them as the settings say.
  sipstack_transport_install();
  // The engine goes along as user data, which is how the callbacks in the events code find their
  // observer. The transport has to be installed by now.
  core_ = core_new(&core_callbacks, this);
  if (!core_) {
    // A failed start leaves the log and the providers with the engine that had them.
    current_engine.store(previous);
    // If the previous engine is this one, initialised_ is still 0 and the tables are left alone.
    if (previous && previous->initialised_) previous->point_data_providers();
    report_state(SipEngineFailed);
    return -2;
  }
  core_clear_auth_infos(core_);
  core_set_incoming_call_timeout(core_, kEngineIncomingCallTimeoutS);
  report_state(SipEngineReady);
  quality_probe_interval_ = kQualityProbeIntervalS;
  // Set last, so methods that test the flag keep refusing until the core is configured.
  initialised_ = 1;
  return 0;
}

int SipEngineImpl::start_media() {
  // Drops a media engine kept from an earlier Init whose core did not start.
  release_media_engine();
  media_engine_ = CreateMediaEngine();
  if (!media_engine_ || media_engine_->Init() != 0) {
    engine_error("The voice engine could not be started.");
    release_media_engine();
    return -1;
  }
  // The RTCP observer is built around the state observer, so the host has to register that one
  // before Init to get RTCP reports.
  if (!rtcp_observer_ && observer()) {
    rtcp_observer_ = new VIE_RTCP_Callback(observer());
    media_engine_->RegisterRTCPObserver(rtcp_observer_);
  }
  provider_owner_.media_engine = media_engine_;
  provider_owner_.engine = this;
  point_data_providers();
  return 0;
}

void SipEngineImpl::point_data_providers() {
  sip_engine_register_data_providers(&provider_owner_, external_data_transport_, this);
}

void SipEngineImpl::release_media_engine() {
  if (!media_engine_) return;
  media_engine_->Terminate();
  DeleteMediaEngine(media_engine_);
  // The provider tables keep the address of this record, so clearing the field makes their
  // functions find no engine instead of a deleted one.
  provider_owner_.media_engine = nullptr;
}

// The order matters: the call ends while the core exists, and the core goes before the media
// engine, so provider functions run during its destruction still find one. The RTCP observer is
// deleted after the media engine it was registered with.
int SipEngineImpl::Terminate() {
  if (!initialised_) return -1;
  if (IsInCall()) TerminateCall();
  if (core_) {
    core_destroy(core_);
    core_ = nullptr;
  }
  report_state(SipEngineTerminated);
  release_media_engine();
  initialised_ = 0;
  delete_friends_and_sessions();
  delete rtcp_observer_;
  rtcp_observer_ = nullptr;
  return 0;
}

bool SipEngineImpl::IsInitialized() { return initialised_ != 0; }

// The user agent text is process-wide, so it may be set before Init as well.
int SipEngineImpl::SetUserAgent(const char* name, const char* version) {
  core_set_user_agent(core_, name, version);
  return 0;
}

// Returns -1 before Init and -2 without a core. Telephone events are collected after the core's
// pass, so they reach the observer no sooner than the host's next Iterate.
int SipEngineImpl::Iterate() {
  if (!initialised_) return -1;
  if (!core_) return -2;
  core_iterate(core_);
  report_received_telephone_events();
  return 0;
}

// The handler writes to the observer of whichever engine is current, which need not be the one
// this was called on.
int SipEngineImpl::EnableLog(int enabled) {
  if (enabled)
    core_enable_logs(sip_engine_log_handler);
  else
    core_disable_logs();
  return 0;
}

int SipEngineImpl::SetTraceFilter(int filter) {
  trace_filter_ = filter;
  return 0;
}

int SipEngineImpl::SetTraceCallback(void* callback) {
  trace_callback_ = callback;
  return 0;
}

// Like the filter and the callback, the path is only stored here and reaches the voice engine's
// settings at the next Init. Paths over 255 characters are cut; a null path means no file.
int SipEngineImpl::SetTraceFile(const char* path) {
  std::snprintf(trace_file_, sizeof trace_file_, "%s", path ? path : "");
  trace_file_set_ = path ? 1 : 0;
  return 0;
}

int SipEngineImpl::RegisterStateObserver(SipEngineStateObserver* registered) {
  // The pointer is stored before the flag, because observer() reads the flag first: a log thread
  // that sees the flag set then finds the new pointer too.
  observer_ = registered;
  observer_registered_ = 1;
  return 0;
}

int SipEngineImpl::DeRegisterStateObserver() {
  observer_ = nullptr;
  observer_registered_ = 0;
  return 0;
}

// The flag is tested first because core_ is null before Init.
bool SipEngineImpl::IsInCall() { return initialised_ && core_in_call(core_); }

int SipEngineImpl::RestartTransports() {
  if (!initialised_) return -1;
  return core_restart_transports(core_);
}

int SipEngineImpl::SetNetworkReachable(int reachable) {
  if (!initialised_) return -1;
  core_set_network_reachable(core_, reachable != 0);
  return 0;
}

int SipEngineImpl::set_core_text(void (*setter)(CallCore*, const char*), const char* value) {
  if (!initialised_) return -1;
  setter(core_, value);
  return 0;
}

int SipEngineImpl::SetTlsRootCaCert(const char* path) { return set_core_text(core_set_tls_root_ca_path, path); }

int SipEngineImpl::SetTlsClientCert(const char* path) { return set_core_text(core_set_tls_cert_path, path); }

int SipEngineImpl::SetTlsClientKey(const char* path) { return set_core_text(core_set_tls_key_path, path); }

int SipEngineImpl::EnableTlsCredentialData(int enabled) {
  if (!initialised_) return -1;
  core_set_tls_use_credential_data(core_, enabled != 0);
  return 0;
}

int SipEngineImpl::SetTlsClientKeyPassword(const char* password) { return set_core_text(core_set_tls_key_password, password); }

int SipEngineImpl::SetTlsClientCertData(const char* data) { return set_core_text(core_set_tls_cert_data, data); }

int SipEngineImpl::SetTlsClientKeyData(const char* data) { return set_core_text(core_set_tls_key_data, data); }

// Deciphered TLS secrets are wiped before their memory goes back.
void SipEngineImpl::free_secret(KeptSecret& kept) {
  if (kept.text) explicit_bzero(kept.text, kept.size);
  std::free(kept.text);
  kept = KeptSecret{};
}

const char* SipEngineImpl::decipher_tls_setting(KeptSecret& kept, const unsigned char* buffer, int length) {
  free_secret(kept);
  const size_t size = length > 0 ? static_cast<size_t>(length) : 0;
  kept.text = static_cast<char*>(std::calloc(size + 1, 1));
  if (!kept.text) return nullptr;
  kept.size = size + 1;
  if (size && buffer) std::memcpy(kept.text, buffer, size);
  static constexpr char key[] = SIPENGINE_TLS_KEY;
  static_assert(sizeof key - 1 == 10, "the TLS setting key has 10 bytes");
  arcfour_ctx cipher;
  arcfour_set_key(&cipher, sizeof key - 1, reinterpret_cast<const uint8_t*>(key));
  arcfour_crypt(&cipher, size, reinterpret_cast<uint8_t*>(kept.text), reinterpret_cast<const uint8_t*>(kept.text));
  return kept.text;
}

// Tested before deciphering, so no plain text is kept for a setting that would be refused. This
// holds for the two setters below as well.
int SipEngineImpl::SetEncryptedTlsKeyPassword(const unsigned char* buffer, int length) {
  if (!initialised_) return -1;
  return SetTlsClientKeyPassword(decipher_tls_setting(tls_key_password_, buffer, length));
}

int SipEngineImpl::SetEncryptedTlsCertData(const unsigned char* buffer, int length) {
  if (!initialised_) return -1;
  return SetTlsClientCertData(decipher_tls_setting(tls_cert_data_, buffer, length));
}

int SipEngineImpl::SetEncryptedTlsKeyData(const unsigned char* buffer, int length) {
  if (!initialised_) return -1;
  return SetTlsClientKeyData(decipher_tls_setting(tls_key_data_, buffer, length));
}

int SipEngineImpl::GetAudioFEC() { return audio_fec_; }

int SipEngineImpl::GetVideoSize(int& index) {
  index = video_size_;
  return 0;
}

// Only stored here: the data table takes the transport over when point_data_providers runs, as it
// does in Init, so register it before Init.
int SipEngineImpl::RegisterExternalDataTransport(ExternalDataTransport* transport) {
  external_data_transport_ = transport;
  return 0;
}

int SipEngineImpl::DeRegisterExternalDataTransport() {
  external_data_transport_ = nullptr;
  return 0;
}

int SipEngineImpl::GetSipSocket(int, int) { return initialised_ ? core_get_sip_socket(core_) : -1; }

// Reserved slots of the interface: no effect.
int SipEngineImpl::ReservedAudio1() { return 0; }
int SipEngineImpl::ReservedAudio2() { return 0; }
int SipEngineImpl::ReservedAudio3() { return 0; }
int SipEngineImpl::Reserved1() { return 0; }
int SipEngineImpl::Reserved2() { return 0; }
int SipEngineImpl::Reserved3() { return 0; }
int SipEngineImpl::Reserved4() { return 0; }
int SipEngineImpl::Reserved5() { return 0; }
int SipEngineImpl::Reserved6() { return 0; }
int SipEngineImpl::Reserved7() { return 0; }
int SipEngineImpl::Reserved8() { return 0; }
int SipEngineImpl::ReservedCodec() { return 0; }
