#pragma once
// External media processing: held by hosts, no operations in this build.
#include "deps/voiceengine/include/common_types.h"

namespace webrtc {

class VoiceEngine;

class VoEExternalMedia {
 public:
  static VoEExternalMedia* GetInterface(VoiceEngine* voiceEngine);
  virtual int Release() = 0;

 protected:
  VoEExternalMedia() = default;
  virtual ~VoEExternalMedia() = default;
};

}  // namespace webrtc
