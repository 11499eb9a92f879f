#pragma once
// Audio/video synchronisation: held by hosts, no operations in this build.
#include "deps/voiceengine/include/common_types.h"

namespace webrtc {

class VoiceEngine;

class VoEVideoSync {
 public:
  static VoEVideoSync* GetInterface(VoiceEngine* voiceEngine);
  virtual int Release() = 0;

 protected:
  VoEVideoSync() = default;
  virtual ~VoEVideoSync() = default;
};

}  // namespace webrtc
