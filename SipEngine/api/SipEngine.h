/*
 * Gives a host program one abstract class for registration, calls, chat, audio and data, and two
 * functions that create and delete its object. Answering, holding, updating and transferring take
 * no call handle: they use the core's current call. Calls to a number, transfers and new chat
 * sessions build the peer's address from the default account, so SipRegister has to come before
 * them. Observers and the data transport are separate interfaces that the host implements and
 * registers here. The methods are virtual, so their order of declaration fixes the vtable, and a
 * host built against another order would call the wrong ones.
 */
#pragma once
// The one door into the call engine.
//
// Calling sequence: CreateSipEngine, RegisterStateObserver, Init, the configuration operations,
// then Iterate every 0.1 s on the main thread (events arrive during it), Terminate, DeleteSipEngine.
// Every status is 0 on success; -1 not initialised, bad argument, no such call or not available;
// -2 no core. Nothing throws.
#include "SipEngine/api/SipEngineStateObserver.h"
#include "SipEngine/api/SipEngineTypes.h"

// Only pointers and references to these types appear below, so a host includes their headers only
// if it uses them.
class ChatSession;
class ChatSessionObserver;
class SipFriend;
class ExternalDataTransport;

class SipEngine {
 public:
  // Life cycle, logging and observers
  virtual int Init() = 0;
  virtual int Terminate() = 0;
  virtual bool IsInitialized() = 0;
  virtual int SetUserAgent(const char* name, const char* version) = 0;
  virtual int Iterate() = 0;
  virtual int EnableLog(int enabled) = 0;
  virtual int SetTraceFilter(int filter) = 0;
  virtual int SetTraceCallback(void* callback) = 0;
  virtual int SetTraceFile(const char* path) = 0;
  virtual int RegisterStateObserver(SipEngineStateObserver* observer) = 0;
  virtual int DeRegisterStateObserver() = 0;

  // Registration
  virtual int SipRegister(const char* user, const char* password, const char* ignored,
                          const char* server) = 0;
  // Joins server and port, so "host" and 5070 become "host:5070", and then registers as
  // SipRegister does. A joined text of more than 127 characters returns -1.
  virtual int SipRegisterWithPort(const char* user, const char* password, const char* ignored,
                                  const char* server, int port) = 0;
  // Applies to the default account, so it returns -1 before a registration has made one.
  virtual int SetProxyRoute(const char* route) = 0;
  virtual int SipUnregister() = 0;
  virtual bool IsSipRegistered() = 0;
  // Returns -1 while the network is marked unreachable. A registered account is refreshed;
  // otherwise all accounts register again.
  virtual int RefreshSipRegister() = 0;
  virtual int ReRegisterAll(int reason) = 0;

  // Calls
  virtual int MakeCall(const char* number, int video) = 0;
  virtual int MakeAutoAnswerCall(const char* number, int video) = 0;
  virtual int EnableAutoAnswer(int enabled) = 0;
  // Returns 0 even if the core made no call; the datum is then dropped and a warning logged.
  virtual int MakeCallWithUserData(const char* number, int video, int user_datum) = 0;
  // Takes the URI as given, without number normalisation or the default account's identity. Like
  // the other ways to place a call, it pauses the existing calls first.
  virtual int MakeCallToUri(const char* uri, int video) = 0;
  virtual int SetCallUserData(int user_datum) = 0;
  virtual int AnswerCall(int video) = 0;
  // Ends all calls, held ones included, not just the current one.
  virtual int TerminateCall() = 0;
  // The number is normalised like a dialled one. 0 means that the request was passed on, not that
  // the transfer succeeded.
  virtual int TransferCall(const char* number) = 0;
  virtual int GetCallStatistics(CallStatistics* statistics) = 0;
  // Looks at the direction of the current call, not at whether it is still ringing.
  virtual bool IsIncomingCall() = 0;
  virtual bool IsInCall() = 0;
  // 0 without a current call, so 0 alone does not tell a new call from none.
  virtual int GetCallDuration() = 0;
  // Lasts only until the next call is placed, because placing a call sets the default flags again
  // from its video argument.
  virtual int SetDefaultMediaFlags(int flags) = 0;
  // Returns 0 without a current call too, having done nothing; AcceptCallUpdate, PauseCall and
  // ResumeCall do the same.
  virtual int UpdateCall(int video) = 0;
  virtual int AcceptCallUpdate(int video) = 0;
  // As a telephone event, 0 to 9 go out as codes 0 to 9, * as 10 and # as 11. With neither DTMF
  // mode flag set, the telephone event is still sent.
  virtual int SendDtmf(char digit) = 0;
  virtual int PauseCall() = 0;
  virtual int ResumeCall() = 0;

  // Video placeholders
  virtual int SetVideoCaptureParam(int width, int height) = 0;
  virtual int GetNumOfCaptureDevices() = 0;
  virtual int GetCaptureDeviceName(int index, char* name, int name_length, char* id, int id_length) = 0;
  virtual int SetCaptureDevice(int index) = 0;
  virtual int SwapCamera(int camera) = 0;
  virtual int StartVideoChannel(int a, int b, int c) = 0;
  virtual int UpdateVideoChannel(int a, int b, int c) = 0;
  virtual int StopVideoChannel() = 0;

  // Mutes and transfer unit
  virtual int MuteMic(int muted) = 0;
  virtual int MuteSpeaker(int muted) = 0;
  virtual int SetMTU(int mtu) = 0;

  // Transports, network and ICE
  virtual int SetSipTransport(SipTransportType transport) = 0;
  virtual int RestartTransports() = 0;
  virtual int SetNetworkReachable(int reachable) = 0;
  virtual int EnableIce(int ice, int turn) = 0;
  virtual int SetStunServer(const char* server) = 0;
  virtual int SetTurnServer(const char* user, const char* password, const char* server, int tcp) = 0;
  // Affects calls set up afterwards; the setting is not applied to a call in progress.
  virtual int EnableSrtp(int enabled) = 0;

  // TLS settings
  virtual int SetTlsRootCaCert(const char* path) = 0;
  virtual int SetTlsClientCert(const char* path) = 0;
  virtual int SetTlsClientKey(const char* path) = 0;
  virtual int EnableTlsCredentialData(int enabled) = 0;
  virtual int SetTlsClientKeyPassword(const char* password) = 0;
  virtual int SetEncryptedTlsKeyPassword(const unsigned char* buffer, int length) = 0;
  virtual int SetEncryptedTlsCertData(const unsigned char* buffer, int length) = 0;
  virtual int SetEncryptedTlsKeyData(const unsigned char* buffer, int length) = 0;

  // Loudspeaker and video options
  virtual int SetLoudspeakerStatus(int on) = 0;
  virtual int SetVideoOption(int option) = 0;
  virtual int SetVideoChannelOption(int option) = 0;

  // Chat sessions
  virtual int RegisterChatSessionObserver(ChatSessionObserver* observer) = 0;
  virtual int DeRegisterChatSessionObserver() = 0;
  // Null if the engine is not initialised, there is no default account, the number is refused or
  // the core makes no room.
  virtual ChatSession* CreateChatSession(const char* peer) = 0;
  virtual int DestroyChatSession(ChatSession*& session) = 0;
  // Expects the user name that GetPeer returns, not a full address; null if no session matches.
  virtual ChatSession* FindChatSession(const char* peer) = 0;
  virtual int GetChatSessionCount() = 0;
  // Valid from 0 to the count less one, null outside. Destroying a session moves the later ones
  // down by one, so an index should not be kept.
  virtual ChatSession* GetChatSession(int index) = 0;

  // DTMF mode
  virtual int SetDtmfMode(DtmfMode mode) = 0;

  // Recording
  virtual int StartRecording(const char* folder, int order) = 0;
  virtual bool IsRecording() = 0;
  virtual int StopRecording(int a, int b, int c) = 0;

  // Audio device and processing
  virtual int SetMicVolume(int volume) = 0;
  virtual int SetSpeakerVolume(int volume) = 0;
  virtual int GetMicVolume() = 0;
  virtual int GetSpeakerVolume() = 0;
  virtual int GetSpeechInputLevel() = 0;
  virtual int GetSpeechOutputLevel(int a, int b, int c) = 0;
  virtual int GetNumOfPlayoutDevices() = 0;
  virtual int GetPlayoutDeviceName(int index, char* name, char* id) = 0;
  virtual int GetNumOfRecordingDevices() = 0;
  virtual int GetRecordingDeviceName(int index, char* name, char* id) = 0;
  virtual int GetRecordingDeviceStatus(int value) = 0;
  virtual int GetPlayoutDeviceStatus(int value) = 0;
  virtual int SetRecordingDevice(int index) = 0;
  virtual int SetPlayoutDevice(int index) = 0;
  virtual int SetEchoCancellation(int enabled) = 0;
  virtual int SetAutoGainControl(int enabled) = 0;
  virtual int SetNoiseSuppression(int enabled, int level) = 0;
  virtual int ReservedAudio1() = 0;
  virtual int ReservedAudio2() = 0;
  virtual int ReservedAudio3() = 0;
  virtual int SetAudioFEC(int enabled) = 0;
  virtual int GetAudioFEC() = 0;
  virtual int SetAudioCodecs(const char* names) = 0;

  // Probes
  virtual int NetworkQualityTest() = 0;
  virtual int QueryAccount() = 0;

  // Video placeholders
  virtual int StartLocalVideo(int a, int b, int size_index, int d) = 0;
  virtual int StopLocalVideo() = 0;
  virtual int StartRemoteVideo(int a, int b, int c) = 0;
  virtual int StopRemoteVideo() = 0;
  virtual int SetVideoParam(int value) = 0;

  // Scrambling
  virtual int SetEncryption(int sip, int rtp) = 0;
  virtual int SetEncryptionKey(const char* key, int length) = 0;
  // Call this after SetEncryption if both are used, since SetEncryption switches account mode off.
  virtual int SetAccountEncryption(int enabled) = 0;

  // Video size
  virtual int SetVideoSize(int index) = 0;
  virtual int GetVideoSize(int& index) = 0;

  // Presence and friends
  virtual int EnablePublish(int enabled) = 0;
  virtual int SetPresenceStatus(int status) = 0;
  virtual int GetPresenceStatus() = 0;
  virtual SipFriend* AddFriend(const char* number) = 0;
  virtual int RemoveFriend(SipFriend* buddy) = 0;
  virtual SipFriend* FindFriend(const char* name) = 0;
  virtual int GetFriendCount() = 0;
  virtual SipFriend* GetFriend(int index) = 0;

  // These slots hold places in the vtable: removing one would shift the destructor and the methods
  // declared after it.
  virtual int Reserved1() = 0;
  virtual int Reserved2() = 0;
  virtual int Reserved3() = 0;
  virtual int Reserved4() = 0;
  virtual int Reserved5() = 0;
  virtual int Reserved6() = 0;
  virtual int Reserved7() = 0;
  virtual int Reserved8() = 0;

  // Its place among the operations is part of the vtable order as well, so it has to stay between
  // Reserved8 and the data channel methods.
  virtual ~SipEngine() = default;

  // Data channel, codecs and the rest
  virtual int RegisterExternalDataTransport(ExternalDataTransport* transport) = 0;
  virtual int DeRegisterExternalDataTransport() = 0;
  virtual int SendData(int ignored, const unsigned char* buffer, int length) = 0;
  virtual int GetVideoStatistics(int kind, int a, int b) = 0;
  virtual int GetNumOfVideoCodecs() = 0;
  virtual int GetVideoCodec(int index, CodecDescription& codec, int ignored) = 0;
  virtual int SetVideoCodecs(const char* names) = 0;
  virtual int ReservedCodec() = 0;
  virtual int GetNumOfAudioCodecs() = 0;
  virtual int GetAudioCodec(int index, CodecDescription& codec, int ignored) = 0;
  virtual int SetBandwidth(int upload, int download) = 0;
  virtual int SetTlsClientCertData(const char* data) = 0;
  virtual int SetTlsClientKeyData(const char* data) = 0;
  virtual int GetSipSocket(int ignored, int value) = 0;
  virtual int SendRtcpApp(int channel, int value, int kind) = 0;
};

// The caller ends the object's life with DeleteSipEngine.
SipEngine* CreateSipEngine();
// 0 for a null pointer; otherwise destroys the engine (terminating it first), nulls the pointer, 1.
int DeleteSipEngine(SipEngine*& engine);
