/*
 * Declares an abstract interface that is obtained from an engine and handed back with Release;
 * only the received-signal suppression is set for each channel, while the other controls take no
 * channel.
 */
#pragma once
// Echo control, gain control and noise suppression of the microphone signal, and noise
// suppression of a channel's received signal.
#include "deps/voiceengine/include/common_types.h"

namespace webrtc {

class VoiceEngine;

class VoEAudioProcessing {
 public:
  static VoEAudioProcessing* GetInterface(VoiceEngine* voiceEngine);
  virtual int Release() = 0;

  // The default argument is kNsUnchanged (0), not kNsDefault (1), so leaving out the mode differs
  // from asking for the default one.
  virtual int SetNsStatus(bool enable, NsModes mode = kNsUnchanged) = 0;
  virtual int GetNsStatus(bool& enabled, NsModes& mode) = 0;
  virtual int SetAgcStatus(bool enable, AgcModes mode = kAgcUnchanged) = 0;
  virtual int GetAgcStatus(bool& enabled, AgcModes& mode) = 0;
  virtual int SetEcStatus(bool enable, EcModes mode = kEcUnchanged) = 0;
  virtual int GetEcStatus(bool& enabled, EcModes& mode) = 0;
  virtual int SetAecmMode(AecmModes mode = kAecmSpeakerphone, bool enableCNG = true) = 0;
  virtual int GetAecmMode(AecmModes& mode, bool& enabledCNG) = 0;
  virtual int SetRxNsStatus(int channel, bool enable, NsModes mode = kNsUnchanged) = 0;
  virtual int GetRxNsStatus(int channel, bool& enabled, NsModes& mode) = 0;

 protected:
  VoEAudioProcessing() = default;
  // Protected, so holders cannot delete the interface and have to call Release.
  virtual ~VoEAudioProcessing() = default;
};

}  // namespace webrtc
