#pragma once
// An external encryption of whole RTP and RTCP packets per channel.
#include "deps/voiceengine/include/common_types.h"

namespace webrtc {

class VoiceEngine;

class VoEEncryption {
 public:
  static VoEEncryption* GetInterface(VoiceEngine* voiceEngine);
  virtual int Release() = 0;

  virtual int RegisterExternalEncryption(int channel, Encryption& encryption) = 0;
  virtual int DeRegisterExternalEncryption(int channel) = 0;

 protected:
  VoEEncryption() = default;
  virtual ~VoEEncryption() = default;
};

}  // namespace webrtc
