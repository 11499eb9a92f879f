/*
 * Each override passes its name and arguments to note, which turns them into one line of text,
 * appends it to the log and returns 0. Overrides that answer with something else log first, then
 * return a field, a constant or null. Events take a separate path: they wait in a queue until
 * Iterate runs them on the observer registered at that moment. The log and the queue have no lock,
 * so calling, queueing and reading belong on one thread.
 */
#pragma once
// A SipEngine that does nothing but write down every call it gets ("SetNoiseSuppression(0,2)"),
// for the bridge's start-up order and the screens' engine use on the stepped clock. Engine events
// that a test queues arrive during the next Iterate, on the thread that pumps, as the engine's do.
// The questions a screen asks (registered? incoming?) answer what the test set.
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "SipEngine/api/SipEngine.h"

// Every override is marked as such, so a changed signature in SipEngine stops the build here. A
// new pure virtual method there needs an override that calls note before this class can be created
// again.
class RecordingSipEngine : public SipEngine {
 public:
  // Every call, in order.
  std::vector<std::string> calls;
  // Changed by the test alone: SipRegister and SipUnregister are logged but leave it as it is.
  bool registered = false;
  bool incoming = false;
  // MakeCall, AnswerCall and TerminateCall do not move it, so a test that plays a whole call sets
  // it at each stage.
  bool in_call = false;
  // How deep Iterate ever ran inside itself: 1 unless an event handler's wait pumped again.
  int deepest_iterate = 0;

  // The calls whose name is not among `left_out`, in order.
  std::vector<std::string> calls_without(const std::vector<std::string>& left_out) const;
  // The calls with this name (arguments included), in order.
  std::vector<std::string> calls_named(const std::string& name) const;
  // Matches the whole entry, arguments included: after MuteMic(1), count("MuteMic(1)") is 1 but
  // count("MuteMic") is 0.
  int count(const std::string& call) const;
  // Empties the log alone, for tests that care about what follows start-up. The observer, queued
  // events and deepest_iterate stay.
  void forget_calls() { calls.clear(); }

  // Delivered to the registered observer at the next Iterate.
  void queue_event(std::function<void(SipEngineStateObserver&)> event) { queued_.push_back(std::move(event)); }
  // Null before the first registration and again after DeRegisterStateObserver.
  SipEngineStateObserver* observer() const { return observer_; }

  // A later observer replaces the earlier one. The log gets a fixed word instead of the address,
  // so that expected lists can be written as constants.
  int RegisterStateObserver(SipEngineStateObserver* observer) override {
    observer_ = observer;
    return note("RegisterStateObserver", observer == nullptr ? "null" : "observer");
  }
  // Events still queued are not delivered after this, unless another observer registers before the
  // next Iterate.
  int DeRegisterStateObserver() override {
    observer_ = nullptr;
    return note("DeRegisterStateObserver");
  }
  int Iterate() override;
  // True even before Init or after Terminate, since the double keeps no such state.
  bool IsInitialized() override {
    note("IsInitialized");
    return true;
  }
  // Questions are logged like commands, so a screen that asks often fills the log; calls_without
  // can leave such names out before a comparison.
  bool IsSipRegistered() override {
    note("IsSipRegistered");
    return registered;
  }
  bool IsIncomingCall() override {
    note("IsIncomingCall");
    return incoming;
  }
  bool IsInCall() override {
    note("IsInCall");
    return in_call;
  }
  // Stays false even after StartRecording.
  bool IsRecording() override {
    note("IsRecording");
    return false;
  }

  int Init() override { return note("Init"); }
  // Just logs: the observer, the queue and the log survive, and the object lives until its owner
  // deletes it.
  int Terminate() override { return note("Terminate"); }
  int SetUserAgent(const char* name, const char* version) override { return note("SetUserAgent", name, version); }
  int EnableLog(int enabled) override { return note("EnableLog", enabled); }
  int SetTraceFilter(int filter) override { return note("SetTraceFilter", filter); }
  // A void pointer is written as "*" whether or not it is null, so the log cannot show if a
  // callback was given.
  int SetTraceCallback(void* callback) override { return note("SetTraceCallback", callback); }
  int SetTraceFile(const char* path) override { return note("SetTraceFile", path); }
  // All four strings appear in the log as given, the password and the ignored one included, so an
  // expected entry must spell out each of them.
  int SipRegister(const char* user, const char* password, const char* ignored, const char* server) override {
    return note("SipRegister", user, password, ignored, server);
  }
  int SipRegisterWithPort(const char* user, const char* password, const char* ignored, const char* server, int port) override {
    return note("SipRegisterWithPort", user, password, ignored, server, port);
  }
  int SetProxyRoute(const char* route) override { return note("SetProxyRoute", route); }
  int SipUnregister() override { return note("SipUnregister"); }
  int RefreshSipRegister() override { return note("RefreshSipRegister"); }
  int ReRegisterAll(int reason) override { return note("ReRegisterAll", reason); }
  // Starts nothing: no ringing, connected or ended event follows by itself. A test queues those
  // events in the order it needs.
  int MakeCall(const char* number, int video) override { return note("MakeCall", number, video); }
  int MakeAutoAnswerCall(const char* number, int video) override { return note("MakeAutoAnswerCall", number, video); }
  int EnableAutoAnswer(int enabled) override { return note("EnableAutoAnswer", enabled); }
  int MakeCallWithUserData(const char* number, int video, int user_datum) override {
    return note("MakeCallWithUserData", number, video, user_datum);
  }
  int MakeCallToUri(const char* uri, int video) override { return note("MakeCallToUri", uri, video); }
  int SetCallUserData(int user_datum) override { return note("SetCallUserData", user_datum); }
  int AnswerCall(int video) override { return note("AnswerCall", video); }
  int TerminateCall() override { return note("TerminateCall"); }
  int TransferCall(const char* number) override { return note("TransferCall", number); }
  // The record is not filled in, so a caller reads back whatever it held before.
  int GetCallStatistics(CallStatistics* statistics) override { return note("GetCallStatistics", statistics); }
  int GetCallDuration() override { return note("GetCallDuration"); }
  int SetDefaultMediaFlags(int flags) override { return note("SetDefaultMediaFlags", flags); }
  int UpdateCall(int video) override { return note("UpdateCall", video); }
  int AcceptCallUpdate(int video) override { return note("AcceptCallUpdate", video); }
  // The character itself is logged: '5' gives SendDtmf(5), not its code 53.
  int SendDtmf(char digit) override { return note("SendDtmf", digit); }
  int PauseCall() override { return note("PauseCall"); }
  int ResumeCall() override { return note("ResumeCall"); }
  int SetVideoCaptureParam(int width, int height) override { return note("SetVideoCaptureParam", width, height); }
  // With 0 devices, a caller that loops over them never asks for a name.
  int GetNumOfCaptureDevices() override { return note("GetNumOfCaptureDevices"); }
  // Both buffers are left untouched, so callers must not expect a terminated string in them. They
  // are logged as "*" because they are char pointers and not const: for example
  // GetCaptureDeviceName(0,*,64,*,64).
  int GetCaptureDeviceName(int index, char* name, int name_length, char* id, int id_length) override {
    return note("GetCaptureDeviceName", index, name, name_length, id, id_length);
  }
  int SetCaptureDevice(int index) override { return note("SetCaptureDevice", index); }
  int SwapCamera(int camera) override { return note("SwapCamera", camera); }
  int StartVideoChannel(int a, int b, int c) override { return note("StartVideoChannel", a, b, c); }
  int UpdateVideoChannel(int a, int b, int c) override { return note("UpdateVideoChannel", a, b, c); }
  int StopVideoChannel() override { return note("StopVideoChannel"); }
  int MuteMic(int muted) override { return note("MuteMic", muted); }
  int MuteSpeaker(int muted) override { return note("MuteSpeaker", muted); }
  int SetMTU(int mtu) override { return note("SetMTU", mtu); }
  // Enum arguments are logged as their numeric value, so renumbering SipTransportType would change
  // the expected entries in the tests.
  int SetSipTransport(SipTransportType transport) override { return note("SetSipTransport", transport); }
  int RestartTransports() override { return note("RestartTransports"); }
  int SetNetworkReachable(int reachable) override { return note("SetNetworkReachable", reachable); }
  int EnableIce(int ice, int turn) override { return note("EnableIce", ice, turn); }
  int SetStunServer(const char* server) override { return note("SetStunServer", server); }
  int SetTurnServer(const char* user, const char* password, const char* server, int tcp) override {
    return note("SetTurnServer", user, password, server, tcp);
  }
  int EnableSrtp(int enabled) override { return note("EnableSrtp", enabled); }
  int SetTlsRootCaCert(const char* path) override { return note("SetTlsRootCaCert", path); }
  int SetTlsClientCert(const char* path) override { return note("SetTlsClientCert", path); }
  int SetTlsClientKey(const char* path) override { return note("SetTlsClientKey", path); }
  int EnableTlsCredentialData(int enabled) override { return note("EnableTlsCredentialData", enabled); }
  int SetTlsClientKeyPassword(const char* password) override { return note("SetTlsClientKeyPassword", password); }
  // The bytes are logged as "*" and only the length can be checked, as in
  // SetEncryptedTlsKeyPassword(*,16).
  int SetEncryptedTlsKeyPassword(const unsigned char* buffer, int length) override {
    return note("SetEncryptedTlsKeyPassword", buffer, length);
  }
  int SetEncryptedTlsCertData(const unsigned char* buffer, int length) override {
    return note("SetEncryptedTlsCertData", buffer, length);
  }
  int SetEncryptedTlsKeyData(const unsigned char* buffer, int length) override {
    return note("SetEncryptedTlsKeyData", buffer, length);
  }
  int SetLoudspeakerStatus(int on) override { return note("SetLoudspeakerStatus", on); }
  int SetVideoOption(int option) override { return note("SetVideoOption", option); }
  int SetVideoChannelOption(int option) override { return note("SetVideoChannelOption", option); }
  // The observer is not kept, unlike the one given to RegisterStateObserver, so no chat event ever
  // reaches it.
  int RegisterChatSessionObserver(ChatSessionObserver* observer) override {
    return note("RegisterChatSessionObserver", observer);
  }
  int DeRegisterChatSessionObserver() override { return note("DeRegisterChatSessionObserver"); }
  // Always null, so code under test takes its path for a session that could not be had. The peer's
  // name is in the log all the same.
  ChatSession* CreateChatSession(const char* peer) override {
    note("CreateChatSession", peer);
    return nullptr;
  }
  // The caller's pointer comes back unchanged, neither deleted nor set to null.
  int DestroyChatSession(ChatSession*& session) override { return note("DestroyChatSession", session); }
  ChatSession* FindChatSession(const char* peer) override {
    note("FindChatSession", peer);
    return nullptr;
  }
  int GetChatSessionCount() override { return note("GetChatSessionCount"); }
  ChatSession* GetChatSession(int index) override {
    note("GetChatSession", index);
    return nullptr;
  }
  int SetDtmfMode(DtmfMode mode) override { return note("SetDtmfMode", mode); }
  int StartRecording(const char* folder, int order) override { return note("StartRecording", folder, order); }
  int StopRecording(int a, int b, int c) override { return note("StopRecording", a, b, c); }
  int SetMicVolume(int volume) override { return note("SetMicVolume", volume); }
  int SetSpeakerVolume(int volume) override { return note("SetSpeakerVolume", volume); }
  // Does not follow SetMicVolume: after SetMicVolume(255) this still returns 0.
  int GetMicVolume() override { return note("GetMicVolume"); }
  int GetSpeakerVolume() override { return note("GetSpeakerVolume"); }
  int GetSpeechInputLevel() override { return note("GetSpeechInputLevel"); }
  int GetSpeechOutputLevel(int a, int b, int c) override { return note("GetSpeechOutputLevel", a, b, c); }
  int GetNumOfPlayoutDevices() override { return note("GetNumOfPlayoutDevices"); }
  int GetPlayoutDeviceName(int index, char* name, char* id) override {
    return note("GetPlayoutDeviceName", index, name, id);
  }
  int GetNumOfRecordingDevices() override { return note("GetNumOfRecordingDevices"); }
  int GetRecordingDeviceName(int index, char* name, char* id) override {
    return note("GetRecordingDeviceName", index, name, id);
  }
  int GetRecordingDeviceStatus(int value) override { return note("GetRecordingDeviceStatus", value); }
  int GetPlayoutDeviceStatus(int value) override { return note("GetPlayoutDeviceStatus", value); }
  int SetRecordingDevice(int index) override { return note("SetRecordingDevice", index); }
  int SetPlayoutDevice(int index) override { return note("SetPlayoutDevice", index); }
  int SetEchoCancellation(int enabled) override { return note("SetEchoCancellation", enabled); }
  int SetAutoGainControl(int enabled) override { return note("SetAutoGainControl", enabled); }
  int SetNoiseSuppression(int enabled, int level) override { return note("SetNoiseSuppression", enabled, level); }
  int ReservedAudio1() override { return note("ReservedAudio1"); }
  int ReservedAudio2() override { return note("ReservedAudio2"); }
  int ReservedAudio3() override { return note("ReservedAudio3"); }
  int SetAudioFEC(int enabled) override { return note("SetAudioFEC", enabled); }
  int GetAudioFEC() override { return note("GetAudioFEC"); }
  // The list is one string that holds commas itself, so in the log it looks the same as several
  // arguments.
  int SetAudioCodecs(const char* names) override { return note("SetAudioCodecs", names); }
  int NetworkQualityTest() override { return note("NetworkQualityTest"); }
  int QueryAccount() override { return note("QueryAccount"); }
  int StartLocalVideo(int a, int b, int size_index, int d) override {
    return note("StartLocalVideo", a, b, size_index, d);
  }
  int StopLocalVideo() override { return note("StopLocalVideo"); }
  int StartRemoteVideo(int a, int b, int c) override { return note("StartRemoteVideo", a, b, c); }
  int StopRemoteVideo() override { return note("StopRemoteVideo"); }
  int SetVideoParam(int value) override { return note("SetVideoParam", value); }
  int SetEncryption(int sip, int rtp) override { return note("SetEncryption", sip, rtp); }
  // The key is logged as text up to its terminating zero and the length does not limit that, so a
  // test must pass a terminated string.
  int SetEncryptionKey(const char* key, int length) override { return note("SetEncryptionKey", key, length); }
  int SetAccountEncryption(int enabled) override { return note("SetAccountEncryption", enabled); }
  int SetVideoSize(int index) override { return note("SetVideoSize", index); }
  // An int reference is logged with the value it has on entry, not as "*", and the caller's
  // variable keeps that value.
  int GetVideoSize(int& index) override { return note("GetVideoSize", index); }
  int EnablePublish(int enabled) override { return note("EnablePublish", enabled); }
  int SetPresenceStatus(int status) override { return note("SetPresenceStatus", status); }
  int GetPresenceStatus() override { return note("GetPresenceStatus"); }
  // Adds nothing: GetFriendCount stays 0 and FindFriend still returns null afterwards.
  SipFriend* AddFriend(const char* number) override {
    note("AddFriend", number);
    return nullptr;
  }
  int RemoveFriend(SipFriend* buddy) override { return note("RemoveFriend", buddy); }
  SipFriend* FindFriend(const char* name) override {
    note("FindFriend", name);
    return nullptr;
  }
  int GetFriendCount() override { return note("GetFriendCount"); }
  SipFriend* GetFriend(int index) override {
    note("GetFriend", index);
    return nullptr;
  }
  int Reserved1() override { return note("Reserved1"); }
  int Reserved2() override { return note("Reserved2"); }
  int Reserved3() override { return note("Reserved3"); }
  int Reserved4() override { return note("Reserved4"); }
  int Reserved5() override { return note("Reserved5"); }
  int Reserved6() override { return note("Reserved6"); }
  int Reserved7() override { return note("Reserved7"); }
  int Reserved8() override { return note("Reserved8"); }
  // The transport is not kept, so SendData never reaches it.
  int RegisterExternalDataTransport(ExternalDataTransport* transport) override {
    return note("RegisterExternalDataTransport", transport);
  }
  int DeRegisterExternalDataTransport() override { return note("DeRegisterExternalDataTransport"); }
  // The log shows the length but not the bytes: three bytes sent with 0 in front give
  // SendData(0,*,3).
  int SendData(int ignored, const unsigned char* buffer, int length) override {
    return note("SendData", ignored, buffer, length);
  }
  int GetVideoStatistics(int kind, int a, int b) override { return note("GetVideoStatistics", kind, a, b); }
  int GetNumOfVideoCodecs() override { return note("GetNumOfVideoCodecs"); }
  // The description is left as the caller made it and shows as "*" in the log.
  int GetVideoCodec(int index, CodecDescription& codec, int ignored) override {
    return note("GetVideoCodec", index, codec, ignored);
  }
  int SetVideoCodecs(const char* names) override { return note("SetVideoCodecs", names); }
  int ReservedCodec() override { return note("ReservedCodec"); }
  int GetNumOfAudioCodecs() override { return note("GetNumOfAudioCodecs"); }
  int GetAudioCodec(int index, CodecDescription& codec, int ignored) override {
    return note("GetAudioCodec", index, codec, ignored);
  }
  int SetBandwidth(int upload, int download) override { return note("SetBandwidth", upload, download); }
  // Logged in full as a string, unlike the data given to SetEncryptedTlsCertData, which shows as
  // "*".
  int SetTlsClientCertData(const char* data) override { return note("SetTlsClientCertData", data); }
  int SetTlsClientKeyData(const char* data) override { return note("SetTlsClientKeyData", data); }
  int GetSipSocket(int ignored, int value) override { return note("GetSipSocket", ignored, value); }
  int SendRtcpApp(int channel, int value, int kind) override { return note("SendRtcpApp", channel, value, kind); }

 private:
  // The branch is picked at compile time from the exact argument type, and the order matters: char
  // is also an integral type, so testing it later would log digits as codes. A bool becomes 1 or
  // 0.
  template <typename T>
  static std::string text_of(const T& value) {
    // A null must be caught here, because building a std::string from a null pointer is undefined
    // behaviour.
    if constexpr (std::is_same_v<T, const char*>) return value ? value : "null";
    else if constexpr (std::is_same_v<T, char>) return std::string(1, value);
    else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) return std::to_string(static_cast<long long>(value));
    else return "*";  // pointers and records, out-arguments among them
  }
  // Returns 0 so that an override can log and answer in a single statement.
  template <typename... Args>
  int note(const char* name, const Args&... args) {
    std::string call = name;
    // Calls without arguments keep the bare name, which is why tests look for "Init" and not
    // "Init()".
    if constexpr (sizeof...(args) > 0) {
      // The arguments are added from left to right, with a comma once the list has text: for
      // SetNoiseSuppression(0, 2) it grows from "0" to "0,2" before the parentheses go round it.
      std::string list;
      ((list += (list.empty() ? "" : ",") + text_of(args)), ...);
      call += "(" + list + ")";
    }
    calls.push_back(call);
    return 0;
  }

  // Not owned. It must stay alive until it is deregistered or replaced, because Iterate calls it
  // whenever events are due.
  SipEngineStateObserver* observer_ = nullptr;
  // Back to 0 once the outermost Iterate returns; the highest value it reached is kept in
  // deepest_iterate.
  int iterate_depth_ = 0;
  // Iterate swaps this with an empty list before running anything, so each event runs at most once
  // and handlers can queue more while the others run.
  std::vector<std::function<void(SipEngineStateObserver&)>> queued_;
};
