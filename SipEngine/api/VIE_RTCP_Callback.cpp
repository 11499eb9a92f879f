/*
 * Chooses the event by data byte 0 alone; other kinds are ignored.
 */
#include "SipEngine/api/VIE_RTCP_Callback.h"

#include <cstdint>

#include "SipEngine/api/SipEngineStateObserver.h"

void VIE_RTCP_Callback::OnApplicationDataReceived(int, unsigned char, unsigned int, const char* data,
                                                  unsigned short length) {
  if (!observer_ || !data || length < 2) return;
  // Plain char is unsigned on some platforms; the cast makes 0xff read as -1 everywhere.
  const int camera = static_cast<int8_t>(data[1]);
  if (data[0] == 1) observer_->OnRemoteCameraSwapStarted(camera);
  if (data[0] == 2) observer_->OnRemoteCameraSwapFinished(camera);
}
