#pragma once
// Jitter-buffer statistics: held by hosts, no operations in this build.
#include "deps/voiceengine/include/common_types.h"

namespace webrtc {

class VoiceEngine;

class VoENetEqStats {
 public:
  static VoENetEqStats* GetInterface(VoiceEngine* voiceEngine);
  virtual int Release() = 0;

 protected:
  VoENetEqStats() = default;
  virtual ~VoENetEqStats() = default;
};

}  // namespace webrtc
