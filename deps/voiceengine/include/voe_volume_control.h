#pragma once
// Mute and speech levels. Device volumes and output scaling are not supported by this build.
#include "deps/voiceengine/include/common_types.h"

namespace webrtc {

class VoiceEngine;

class VoEVolumeControl {
 public:
  static VoEVolumeControl* GetInterface(VoiceEngine* voiceEngine);
  virtual int Release() = 0;

  virtual int SetSpeakerVolume(unsigned int volume) = 0;
  virtual int GetSpeakerVolume(unsigned int& volume) = 0;
  virtual int SetMicVolume(unsigned int volume) = 0;
  virtual int GetMicVolume(unsigned int& volume) = 0;
  // channel -1 mutes the microphone for every channel.
  virtual int SetInputMute(int channel, bool enable) = 0;
  virtual int GetInputMute(int channel, bool& enabled) = 0;
  virtual int SetChannelOutputVolumeScaling(int channel, float scaling) = 0;
  // Levels 0 (silence) to 9 (full scale) over the last 100 ms.
  virtual int GetSpeechInputLevel(unsigned int& level) = 0;
  virtual int GetSpeechOutputLevel(int channel, unsigned int& level) = 0;

 protected:
  VoEVolumeControl() = default;
  virtual ~VoEVolumeControl() = default;
};

}  // namespace webrtc
