#pragma once
// Packets in and out when the host carries them (ICE) instead of the engine's sockets.
#include "deps/voiceengine/include/common_types.h"

namespace webrtc {

class VoiceEngine;

class VoEConnectionObserver {
 public:
  virtual void OnPeriodicDeadOrAlive(int channel, bool alive) = 0;

 protected:
  virtual ~VoEConnectionObserver() = default;
};

class VoENetwork {
 public:
  static VoENetwork* GetInterface(VoiceEngine* voiceEngine);
  virtual int Release() = 0;

  virtual int RegisterExternalTransport(int channel, Transport& transport) = 0;
  virtual int DeRegisterExternalTransport(int channel) = 0;
  // Whole packets as they came off the host transport; malformed ones are dropped with -1.
  virtual int ReceivedRTPPacket(int channel, const void* data, unsigned int length) = 0;
  virtual int ReceivedRTCPPacket(int channel, const void* data, unsigned int length) = 0;

 protected:
  VoENetwork() = default;
  virtual ~VoENetwork() = default;
};

}  // namespace webrtc
