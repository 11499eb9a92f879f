#pragma once
// The only implementation of SipEngine: owns the call core and turns its events into observer
// calls.
#include <atomic>
#include <cstdint>
#include <string>

#include <bctoolbox/list.h>

#include "SipEngine/api/SipEngine.h"
#include "SipEngine/api/SipEngineDataProviders.h"
#include "SipEngine/media/voice_trace_settings.h"

// Only pointers to these types appear below, so declarations are enough and users of this header
// do not pull in the core or media headers.
struct CallCore;
struct ChatRoom;
class ChatSession_impl;
class MediaEngine;
class VIE_RTCP_Callback;
struct ProxyConfig;
struct SipCall;

class SipEngineImpl : public SipEngine {
 public:
  SipEngineImpl();
  ~SipEngineImpl() override;
  // A copy would share the raw pointers the destructor releases, and the provider tables hold the
  // address of a member, so an engine must stay one object in one place.
  SipEngineImpl(const SipEngineImpl&) = delete;
  SipEngineImpl& operator=(const SipEngineImpl&) = delete;

  // The observer, when one is registered; events go nowhere otherwise.
  SipEngineStateObserver* observer() const { return observer_registered_.load() ? observer_.load() : nullptr; }
  // Null before Init, after a failed Init and after Terminate, so callers have to test it.
  CallCore* core() const { return core_; }
  MediaEngine* media_engine() const { return media_engine_; }
  // The core's current call; none before Init.
  SipCall* current_call() const;

  int Init() override;
  int Terminate() override;
  bool IsInitialized() override;
  int SetUserAgent(const char* name, const char* version) override;
  // Runs one pass of the core and then reports received telephone events; the host has to call it
  // again and again for the engine to make progress.
  int Iterate() override;
  int EnableLog(int enabled) override;
  // The three trace setters work before Init and have to be called then: a running voice engine
  // does not see a change until the next Init.
  int SetTraceFilter(int filter) override;
  int SetTraceCallback(void* callback) override;
  int SetTraceFile(const char* path) override;
  // The engine keeps the pointer without owning it. Events and log lines may reach the observer as
  // soon as it is set, the log lines on any thread.
  int RegisterStateObserver(SipEngineStateObserver* observer) override;
  int DeRegisterStateObserver() override;

  int SipRegister(const char* user, const char* password, const char* ignored, const char* server) override;
  int SipRegisterWithPort(const char* user, const char* password, const char* ignored, const char* server,
                          int port) override;
  int SetProxyRoute(const char* route) override;
  int SipUnregister() override;
  bool IsSipRegistered() override;
  int RefreshSipRegister() override;
  int ReRegisterAll(int reason) override;

  int MakeCall(const char* number, int video) override;
  int MakeAutoAnswerCall(const char* number, int video) override;
  int EnableAutoAnswer(int enabled) override;
  int MakeCallWithUserData(const char* number, int video, int user_datum) override;
  int MakeCallToUri(const char* uri, int video) override;
  int SetCallUserData(int user_datum) override;
  int AnswerCall(int video) override;
  int TerminateCall() override;
  int TransferCall(const char* number) override;
  int GetCallStatistics(CallStatistics* statistics) override;
  bool IsIncomingCall() override;
  bool IsInCall() override;
  int GetCallDuration() override;
  int SetDefaultMediaFlags(int flags) override;
  int UpdateCall(int video) override;
  int AcceptCallUpdate(int video) override;
  int SendDtmf(char digit) override;
  int PauseCall() override;
  int ResumeCall() override;

  int SetVideoCaptureParam(int width, int height) override;
  int GetNumOfCaptureDevices() override;
  int GetCaptureDeviceName(int index, char* name, int name_length, char* id, int id_length) override;
  int SetCaptureDevice(int index) override;
  int SwapCamera(int camera) override;
  int StartVideoChannel(int a, int b, int c) override;
  int UpdateVideoChannel(int a, int b, int c) override;
  int StopVideoChannel() override;

  int MuteMic(int muted) override;
  int MuteSpeaker(int muted) override;
  int SetMTU(int mtu) override;

  int SetSipTransport(SipTransportType transport) override;
  int RestartTransports() override;
  int SetNetworkReachable(int reachable) override;
  int EnableIce(int ice, int turn) override;
  int SetStunServer(const char* server) override;
  int SetTurnServer(const char* user, const char* password, const char* server, int tcp) override;
  int EnableSrtp(int enabled) override;

  int SetTlsRootCaCert(const char* path) override;
  int SetTlsClientCert(const char* path) override;
  int SetTlsClientKey(const char* path) override;
  int EnableTlsCredentialData(int enabled) override;
  int SetTlsClientKeyPassword(const char* password) override;
  // The three encrypted setters decipher the buffer and then go through the matching plain setter,
  // so the core gets the same kind of text either way. They too return -1 before Init.
  int SetEncryptedTlsKeyPassword(const unsigned char* buffer, int length) override;
  int SetEncryptedTlsCertData(const unsigned char* buffer, int length) override;
  int SetEncryptedTlsKeyData(const unsigned char* buffer, int length) override;

  int SetLoudspeakerStatus(int on) override;
  int SetVideoOption(int option) override;
  int SetVideoChannelOption(int option) override;

  int RegisterChatSessionObserver(ChatSessionObserver* observer) override;
  int DeRegisterChatSessionObserver() override;
  ChatSession* CreateChatSession(const char* peer) override;
  int DestroyChatSession(ChatSession*& session) override;
  ChatSession* FindChatSession(const char* peer) override;
  int GetChatSessionCount() override;
  ChatSession* GetChatSession(int index) override;

  int SetDtmfMode(DtmfMode mode) override;

  int StartRecording(const char* folder, int order) override;
  // These two are also called by the audio provider when a call's channel is deleted, so they can
  // run on the core's path and not just on a host call.
  bool IsRecording() override;
  int StopRecording(int a, int b, int c) override;

  int SetMicVolume(int volume) override;
  int SetSpeakerVolume(int volume) override;
  int GetMicVolume() override;
  int GetSpeakerVolume() override;
  int GetSpeechInputLevel() override;
  int GetSpeechOutputLevel(int a, int b, int c) override;
  int GetNumOfPlayoutDevices() override;
  int GetPlayoutDeviceName(int index, char* name, char* id) override;
  int GetNumOfRecordingDevices() override;
  int GetRecordingDeviceName(int index, char* name, char* id) override;
  int GetRecordingDeviceStatus(int value) override;
  int GetPlayoutDeviceStatus(int value) override;
  int SetRecordingDevice(int index) override;
  int SetPlayoutDevice(int index) override;
  int SetEchoCancellation(int enabled) override;
  int SetAutoGainControl(int enabled) override;
  int SetNoiseSuppression(int enabled, int level) override;
  int ReservedAudio1() override;
  int ReservedAudio2() override;
  int ReservedAudio3() override;
  int SetAudioFEC(int enabled) override;
  // Read by the audio provider when a channel starts and again when it is deleted. The setting
  // alone does not turn FEC on: the channel's remote_fec must be set as well.
  int GetAudioFEC() override;
  int SetAudioCodecs(const char* names) override;

  int NetworkQualityTest() override;
  int QueryAccount() override;

  int StartLocalVideo(int a, int b, int size_index, int d) override;
  int StopLocalVideo() override;
  int StartRemoteVideo(int a, int b, int c) override;
  int StopRemoteVideo() override;
  int SetVideoParam(int value) override;

  int SetEncryption(int sip, int rtp) override;
  int SetEncryptionKey(const char* key, int length) override;
  int SetAccountEncryption(int enabled) override;

  int SetVideoSize(int index) override;
  int GetVideoSize(int& index) override;

  int EnablePublish(int enabled) override;
  int SetPresenceStatus(int status) override;
  int GetPresenceStatus() override;
  SipFriend* AddFriend(const char* number) override;
  int RemoveFriend(SipFriend* buddy) override;
  SipFriend* FindFriend(const char* name) override;
  int GetFriendCount() override;
  SipFriend* GetFriend(int index) override;

  int Reserved1() override;
  int Reserved2() override;
  int Reserved3() override;
  int Reserved4() override;
  int Reserved5() override;
  int Reserved6() override;
  int Reserved7() override;
  int Reserved8() override;

  // Has to precede Init, which passes the transport to the data provider table.
  int RegisterExternalDataTransport(ExternalDataTransport* transport) override;
  int DeRegisterExternalDataTransport() override;
  int SendData(int ignored, const unsigned char* buffer, int length) override;
  int GetVideoStatistics(int kind, int a, int b) override;
  int GetNumOfVideoCodecs() override;
  int GetVideoCodec(int index, CodecDescription& codec, int ignored) override;
  int SetVideoCodecs(const char* names) override;
  int ReservedCodec() override;
  int GetNumOfAudioCodecs() override;
  // The index runs from 0 to GetNumOfAudioCodecs() - 1. Outside that range, or before Init, the
  // result is -1 and codec is not written.
  int GetAudioCodec(int index, CodecDescription& codec, int ignored) override;
  int SetBandwidth(int upload, int download) override;
  int SetTlsClientCertData(const char* data) override;
  int SetTlsClientKeyData(const char* data) override;
  int GetSipSocket(int ignored, int value) override;
  int SendRtcpApp(int channel, int value, int kind) override;

  // Chat events go to the chat observer only while a state observer is registered too.
  ChatSessionObserver* chat_observer() const { return observer() ? chat_observer_ : nullptr; }
  // The session bound to the room; a room without one (a new peer) gets a new listed session.
  ChatSession_impl* session_for_room(ChatRoom* room);

 private:
  void report_state(int state);
  // Deletes every listed chat session, then every friend (Terminate).
  void delete_friends_and_sessions();
  // The number's address at the default account, as text with display name (63 characters at
  // most); false without a default account.
  static constexpr int kPeerAddressSize = 64;
  bool peer_address_for(const char* number, char* out, int size);
  // Init's media steps: the media engine, the RTCP observer and the DataProviders; -1 when the
  // voice engine cannot be made or started.
  int start_media();
  void release_media_engine();
  void point_data_providers();
  // The current call's audio channel, or -1.
  int current_audio_channel();
  // -1 before Init; otherwise hands the text to the core's setter, 0.
  int set_core_text(void (*setter)(CallCore*, const char*), const char* value);
  // A deciphered TLS secret and the size of its buffer, which is wiped whole when it goes: the
  // data may hold zero bytes before its end.
  struct KeptSecret {
    char* text = nullptr;
    size_t size = 0;
  };
  // Deciphers an encrypted TLS setting into its kept buffer; the text handed on.
  static const char* decipher_tls_setting(KeptSecret& kept, const unsigned char* buffer, int length);
  static void free_secret(KeptSecret& kept);
  ProxyConfig* default_account() const;
  void apply_account_encryption(const char* user, const char* password);
  std::string number_to_address(const char* number, bool uri_only) const;
  int place_call(const char* number, int video, bool auto_answer, SipCall** made);
  void send_rfc2833_dtmf(SipCall* call, int code);
  void report_received_telephone_events();

  // Read by the log handler on any thread.
  std::atomic<SipEngineStateObserver*> observer_{nullptr};
  std::atomic<uint8_t> observer_registered_{0};
  uint8_t initialised_ = 0;
  ChatSessionObserver* chat_observer_ = nullptr;
  VIE_RTCP_Callback* rtcp_observer_ = nullptr;
  int quality_probe_interval_ = 0;
  CallCore* core_ = nullptr;
  int trace_filter_ = 0;
  void* trace_callback_ = nullptr;
  char trace_file_[256] = {};
  uint8_t trace_file_set_ = 0;
  MediaEngine* media_engine_ = nullptr;
  ExternalDataTransport* external_data_transport_ = nullptr;
  ProviderOwner provider_owner_;
  uint8_t account_encryption_ = 0;
  int video_size_ = 8;
  bctbx_list_t* friends_ = nullptr;
  bctbx_list_t* chat_sessions_ = nullptr;
  int audio_fec_ = 0;
  KeptSecret tls_key_password_;
  KeptSecret tls_cert_data_;
  KeptSecret tls_key_data_;
};

// The engine on which Init last ran; the log handler reaches OnLog only through it.
SipEngineImpl* sip_engine_current();
// Called while the providers are being registered, and by a failed Init to put the previous engine
// back.
void sip_engine_set_current(SipEngineImpl* engine);

// Voice-engine trace settings of the process, copied from the engine by Init.
const VoiceTraceSettings& sip_engine_trace_settings();
