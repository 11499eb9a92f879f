#pragma once
// RTCP reports, redundant audio (RFC 2198) and the figures RTCP yields.
#include "deps/voiceengine/include/common_types.h"

namespace webrtc {

class VoiceEngine;

class VoERTPObserver {
 public:
  virtual void OnIncomingCSRCChanged(int channel, unsigned int CSRC, bool added) = 0;
  virtual void OnIncomingSSRCChanged(int channel, unsigned int SSRC) = 0;

 protected:
  virtual ~VoERTPObserver() = default;
};

class VoERTP_RTCP {
 public:
  static VoERTP_RTCP* GetInterface(VoiceEngine* voiceEngine);
  virtual int Release() = 0;

  virtual int SetRTCPStatus(int channel, bool enable) = 0;
  virtual int GetRTCPStatus(int channel, bool& enabled) = 0;
  // Each packet then also carries the previous frame; redPayloadtype -1 uses the list's red.
  virtual int SetFECStatus(int channel, bool enable, int redPayloadtype = -1) = 0;
  virtual int GetFECStatus(int channel, bool& enabled, int& redPayloadtype) = 0;
  virtual int GetRTCPStatistics(int channel, CallStatistics& stats) = 0;
  virtual int GetLocalSSRC(int channel, unsigned int& ssrc) = 0;

 protected:
  VoERTP_RTCP() = default;
  virtual ~VoERTP_RTCP() = default;
};

}  // namespace webrtc
