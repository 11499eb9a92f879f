#pragma once
// Telephone events (RFC 4733) out of band or as in-band tones, and local DTMF tones.
#include "deps/voiceengine/include/common_types.h"

namespace webrtc {

class VoiceEngine;

class VoETelephoneEventObserver {
 public:
  virtual void OnReceivedTelephoneEventInband(int channel, int eventCode, bool endOfEvent) = 0;
  virtual void OnReceivedTelephoneEventOutOfBand(int channel, int eventCode, bool endOfEvent) = 0;

 protected:
  virtual ~VoETelephoneEventObserver() = default;
};

class VoEDtmf {
 public:
  static VoEDtmf* GetInterface(VoiceEngine* voiceEngine);
  virtual int Release() = 0;

  // eventCode 0-255 out of band (0-15 in band); lengthMs 100-60000; attenuationDb 0-36.
  virtual int SendTelephoneEvent(int channel, int eventCode, bool outOfBand = true, int lengthMs = 160,
                                 int attenuationDb = 10) = 0;
  // The RTP payload type, 0 to 127, of the channel's out-of-band events; the codec list's
  // telephone-event number until set.
  virtual int SetSendTelephoneEventPayloadType(int channel, unsigned char type) = 0;
  // Mixes the tone of DTMF event 0-15 into the local playout.
  virtual int PlayDtmfTone(int eventCode, int lengthMs = 200, int attenuationDb = 10) = 0;
  // Received out-of-band events reach the observer on the engine's receive thread, once at the
  // start and once at the end of each event.
  virtual int RegisterTelephoneEventDetection(int channel, TelephoneEventDetectionMethods detectionMethod,
                                              VoETelephoneEventObserver& observer) = 0;
  virtual int DeRegisterTelephoneEventDetection(int channel) = 0;

 protected:
  VoEDtmf() = default;
  virtual ~VoEDtmf() = default;
};

}  // namespace webrtc
