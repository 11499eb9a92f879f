#pragma once
// A channel's own RTP and RTCP sockets: bound locally, sending to the peer from the same
// sockets (symmetric RTP), and a socket thread that hands every datagram to the channel.
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace webrtc::voe {

class UdpSocketPair {
 public:
  using Receiver = std::function<void(bool rtcp, const uint8_t* data, size_t size)>;

  explicit UdpSocketPair(Receiver receiver);
  ~UdpSocketPair();
  UdpSocketPair(const UdpSocketPair&) = delete;
  UdpSocketPair& operator=(const UdpSocketPair&) = delete;

  // Binds both sockets (port 0: any free port) and starts the socket thread; 0 or a VE_ code.
  int Open(const char* local_ip, int rtp_port, int rtcp_port);
  bool is_open() const { return rtp_fd_ >= 0; }
  void LocalPorts(int& rtp_port, int& rtcp_port, char ip[64]) const;

  // 0 or a VE_ code.
  int SetDestination(const char* ip, int rtp_port, int rtcp_port);
  bool has_destination() const;

  int SendRtp(const uint8_t* data, size_t size);
  int SendRtcp(const uint8_t* data, size_t size);

 private:
  void Close();
  void Run();
  int Send(bool rtcp, const uint8_t* data, size_t size);

  Receiver receiver_;
  int rtp_fd_ = -1;
  int rtcp_fd_ = -1;
  int wake_fd_ = -1;
  std::atomic<bool> running_{false};
  std::thread thread_;
  mutable std::mutex mutex_;  // guards the destination
  bool has_destination_ = false;
  sockaddr_in rtp_to_{};
  sockaddr_in rtcp_to_{};
};

}  // namespace webrtc::voe
