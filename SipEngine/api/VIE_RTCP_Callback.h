#pragma once
// Turns RTCP APP messages of a remote camera swap into observer events.
#include "SipEngine/media/MediaEngine.h"

class SipEngineStateObserver;

class VIE_RTCP_Callback : public me::ViERTCPObserver {
 public:
  explicit VIE_RTCP_Callback(SipEngineStateObserver* observer) : observer_(observer) {}
  ~VIE_RTCP_Callback() override = default;

  // Data byte 0 is the kind (1 swap started, 2 swap finished), byte 1 the camera as a signed byte.
  void OnApplicationDataReceived(int channel, unsigned char subtype, unsigned int name, const char* data,
                                 unsigned short length) override;

 private:
  SipEngineStateObserver* observer_;  // not owned
};
