/*
 * Passes each voice-engine packet to the RTP or RTCP send function that Set installed last.
 */
#include "SipEngine/media/MyTransport.h"

void MyTransport::Set(MediaSendFunction rtp, MediaSendFunction rtcp, void* context) {
  std::lock_guard lock(mutex_);
  rtp_ = rtp;
  rtcp_ = rtcp;
  context_ = context;
}

int MyTransport::SendPacket(int, const void* data, int len) { return Send(false, data, len); }

int MyTransport::SendRTCPPacket(int, const void* data, int len) { return Send(true, data, len); }

int MyTransport::Send(bool rtcp, const void* data, int len) {
  MediaSendFunction send;
  void* context;
  {
    // One lock covers both copies, so a concurrent Set cannot pair a new function with an old
    // context.
    std::lock_guard lock(mutex_);
    send = rtcp ? rtcp_ : rtp_;
    context = context_;
  }
  if (send) send(context, data, len);
  return len;
}
