#pragma once
// The engine's codec list and each channel's send codec.
#include "deps/voiceengine/include/common_types.h"

namespace webrtc {

class VoiceEngine;

class VoECodec {
 public:
  static VoECodec* GetInterface(VoiceEngine* voiceEngine);
  virtual int Release() = 0;

  virtual int NumOfCodecs() = 0;
  virtual int GetCodec(int index, CodecInst& codec) = 0;
  // The codec must be in the list (name, frequency and channels match) with a packet size of
  // 10 to 60 ms in whole 10 ms steps.
  virtual int SetSendCodec(int channel, const CodecInst& codec) = 0;
  virtual int GetSendCodec(int channel, CodecInst& codec) = 0;
  // Receives the codec of the list (name, frequency and channels match) under codec.pltype, 0 to
  // 127, in place of its own number; -1 stops receiving it. Only before StartReceive and
  // StartPlayout.
  virtual int SetRecPayloadType(int channel, const CodecInst& codec) = 0;

 protected:
  VoECodec() = default;
  virtual ~VoECodec() = default;
};

}  // namespace webrtc
