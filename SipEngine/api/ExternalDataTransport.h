#pragma once
// What a host implements to carry a call's data channel (ICE calls only): the engine reports the
// channel's start, stop and every received packet; the host sends with SipEngine::SendData.
class ExternalDataTransport {
 public:
  virtual void OnConnected(int channel) = 0;
  virtual void OnDisconnected(int channel) = 0;
  virtual void OnDataReceived(int channel, const unsigned char* packet, int length) = 0;

 protected:
  virtual ~ExternalDataTransport() = default;
};
