#pragma once
// The voice engine and its base interface. Calling sequence:
//   VoiceEngine* ve = VoiceEngine::Create();
//   VoEBase* base = VoEBase::GetInterface(ve);
//   base->Init();                       // or Init(&adm) with a module of the host's
//   int ch = base->CreateChannel();     // then codecs, network, StartReceive/Playout/Send
//   ... base->DeleteChannel(ch); base->Terminate(); base->Release();
//   VoiceEngine::Delete(ve);            // refused while any interface is still held
#include "deps/voiceengine/include/common_types.h"

namespace webrtc {

class AudioDeviceModule;

class VoiceEngineObserver {
 public:
  // An error on a channel's threads (err is one of the VE_ codes).
  virtual void CallbackOnError(int channel, int errCode) = 0;

 protected:
  virtual ~VoiceEngineObserver() = default;
};

class VoiceEngine {
 public:
  static VoiceEngine* Create();
  // Deletes the engine and sets the pointer to null; false (and nothing deleted) while any
  // sub-interface is still held.
  static bool Delete(VoiceEngine*& voiceEngine);

  // Process-wide trace settings, shared by every engine.
  static int SetTraceFilter(unsigned int filter);
  static int SetTraceFile(const char* fileNameUTF8, bool addFileCounter = false);
  static int SetTraceCallback(TraceCallback* callback);

 protected:
  VoiceEngine() = default;
  virtual ~VoiceEngine() = default;
};

class VoEBase {
 public:
  static VoEBase* GetInterface(VoiceEngine* voiceEngine);
  // Gives back one reference; returns the references left, or -1 when none was held.
  virtual int Release() = 0;

  virtual int RegisterVoiceEngineObserver(VoiceEngineObserver& observer) = 0;
  virtual int DeRegisterVoiceEngineObserver() = 0;

  // Opens the audio device: the host's module when given (not owned), else one made by the
  // process's device factory.
  virtual int Init(AudioDeviceModule* external_adm = nullptr) = 0;
  virtual int Terminate() = 0;

  virtual int MaxNumOfChannels() = 0;
  virtual int CreateChannel() = 0;
  virtual int DeleteChannel(int channel) = 0;

  // Binds the channel's UDP sockets: RTP on port, RTCP on RTCPport (port + 1 by default), on
  // ipAddr (any address when null). The same sockets send, so the path is symmetric.
  virtual int SetLocalReceiver(int channel, int port, int RTCPport = kVoEDefault, const char* ipAddr = nullptr,
                               const char* multiCastAddr = nullptr) = 0;
  virtual int GetLocalReceiver(int channel, int& port, int& RTCPport, char ipAddr[64]) = 0;
  virtual int SetSendDestination(int channel, int port, const char* ipAddr, int sourcePort = kVoEDefault,
                                 int RTCPport = kVoEDefault) = 0;

  virtual int StartReceive(int channel) = 0;
  virtual int StopReceive(int channel) = 0;
  virtual int StartPlayout(int channel) = 0;
  virtual int StopPlayout(int channel) = 0;
  virtual int StartSend(int channel) = 0;
  virtual int StopSend(int channel) = 0;

  virtual int SetOnHoldStatus(int channel, bool enable, OnHoldModes mode = kHoldSendAndPlay) = 0;
  virtual int GetOnHoldStatus(int channel, bool& enabled, OnHoldModes& mode) = 0;

  virtual int GetVersion(char version[1024]) = 0;
  virtual int LastError() = 0;

 protected:
  VoEBase() = default;
  virtual ~VoEBase() = default;
};

}  // namespace webrtc
