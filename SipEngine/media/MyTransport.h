#pragma once
// The external transport of the voice engine's channels on ICE calls: hands each packet to the
// send function the audio DataProvider installed.
#include <mutex>

#include "SipEngine/media/MediaEngine.h"

class MyTransport : public webrtc::Transport {
 public:
  // Replaces the three fields while a channel may be sending: the voice engine's threads read them.
  void Set(MediaSendFunction rtp, MediaSendFunction rtcp, void* context);

  // Both return len, whether or not a send function is set.
  int SendPacket(int channel, const void* data, int len) override;
  int SendRTCPPacket(int channel, const void* data, int len) override;

 private:
  int Send(bool rtcp, const void* data, int len);

  std::mutex mutex_;  // guards the three fields, never held while sending
  MediaSendFunction rtp_ = nullptr;
  MediaSendFunction rtcp_ = nullptr;
  void* context_ = nullptr;
};
