/*
 * Runs a bound pair of IPv4 UDP sockets, one for RTP and one for RTCP. Open binds both and starts
 * a thread whose Run loop waits in poll and passes datagrams to the receiver. Close wakes that
 * thread through an eventfd, joins it and then closes the descriptors. Sending happens on the
 * caller's thread through the same sockets, to a destination that must be set first and that
 * mutex_ guards.
 */
#include "deps/voiceengine/src/udp_socket_pair.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <system_error>

#include "deps/voiceengine/include/voe_errors.h"

namespace webrtc::voe {
namespace {

constexpr size_t kMaxDatagram = 2048;

// A null or empty ip means all local interfaces; otherwise it must be dotted IPv4. The port is
// cast unchecked, so callers run ValidPort first.
bool MakeAddress(const char* ip, int port, sockaddr_in& out) {
  memset(&out, 0, sizeof out);
  out.sin_family = AF_INET;
  out.sin_port = htons(static_cast<uint16_t>(port));
  if (!ip || !*ip) {
    out.sin_addr.s_addr = htonl(INADDR_ANY);
    return true;
  }
  return inet_pton(AF_INET, ip, &out.sin_addr) == 1;
}

// Non-blocking, because Run reads until recv has nothing left; a blocking socket would hang there
// and miss the wake-up.
int BindSocket(const sockaddr_in& address) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Asks the kernel, so a socket bound to port 0 reports the port it was given; 0 when closed.
int BoundPort(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (fd < 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

bool ValidPort(int port) { return port >= 0 && port <= 65535; }

}  // namespace

UdpSocketPair::UdpSocketPair(Receiver receiver) : receiver_(std::move(receiver)) {}

UdpSocketPair::~UdpSocketPair() { Close(); }

int UdpSocketPair::Open(const char* local_ip, int rtp_port, int rtcp_port) {
  if (!ValidPort(rtp_port) || !ValidPort(rtcp_port)) return VE_INVALID_PORT_NUMBER;
  sockaddr_in rtp{}, rtcp{};
  if (!MakeAddress(local_ip, rtp_port, rtp) || !MakeAddress(local_ip, rtcp_port, rtcp)) return VE_INVALID_IP_ADDRESS;
  // Arguments are checked before this, so a bad one leaves an already open pair running.
  Close();
  rtp_fd_ = BindSocket(rtp);
  rtcp_fd_ = rtp_fd_ >= 0 ? BindSocket(rtcp) : -1;
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (rtp_fd_ < 0 || rtcp_fd_ < 0 || wake_fd_ < 0) {
    Close();
    return VE_BINDING_SOCKET_TO_LOCAL_ADDRESS_FAILED;
  }
  // Set before the thread starts, or Run could see false and leave at once.
  running_ = true;
  try {
    thread_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "voe_socket");
      Run();
    });
  } catch (const std::system_error&) {
    running_ = false;
    Close();
    return VE_SOCKET_ERROR;
  }
  return 0;
}

void UdpSocketPair::Close() {
  if (thread_.joinable()) {
    running_ = false;
    const uint64_t one = 1;
    if (write(wake_fd_, &one, sizeof one) < 0) perror("voiceengine: socket thread wake-up");
    // The thread polls these descriptors, so it must be gone before they are closed. A thread
    // cannot join itself, so the receiver must not call Open or destroy the pair.
    thread_.join();
  }
  for (int* fd : {&rtp_fd_, &rtcp_fd_, &wake_fd_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

void UdpSocketPair::LocalPorts(int& rtp_port, int& rtcp_port, char ip[64]) const {
  rtp_port = BoundPort(rtp_fd_);
  rtcp_port = BoundPort(rtcp_fd_);
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ip[0] = 0;
  if (rtp_fd_ >= 0 && getsockname(rtp_fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    inet_ntop(AF_INET, &address.sin_addr, ip, 64);
}

int UdpSocketPair::SetDestination(const char* ip, int rtp_port, int rtcp_port) {
  if (!ValidPort(rtp_port) || !ValidPort(rtcp_port)) return VE_INVALID_PORT_NUMBER;
  sockaddr_in rtp{}, rtcp{};
  if (!ip || !MakeAddress(ip, rtp_port, rtp) || !MakeAddress(ip, rtcp_port, rtcp)) return VE_INVALID_IP_ADDRESS;
  // Both addresses change under one lock. Close leaves them alone, so they outlast a reopen.
  std::lock_guard lock(mutex_);
  rtp_to_ = rtp;
  rtcp_to_ = rtcp;
  has_destination_ = true;
  return 0;
}

bool UdpSocketPair::has_destination() const {
  std::lock_guard lock(mutex_);
  return has_destination_;
}

int UdpSocketPair::Send(bool rtcp, const uint8_t* data, size_t size) {
  // The address is copied so that the lock is not held during sendto.
  sockaddr_in to{};
  {
    std::lock_guard lock(mutex_);
    if (!has_destination_) return -1;
    to = rtcp ? rtcp_to_ : rtp_to_;
  }
  const int fd = rtcp ? rtcp_fd_ : rtp_fd_;
  const ssize_t sent = sendto(fd, data, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  return sent < 0 ? -1 : static_cast<int>(sent);
}

int UdpSocketPair::SendRtp(const uint8_t* data, size_t size) { return Send(false, data, size); }

int UdpSocketPair::SendRtcp(const uint8_t* data, size_t size) { return Send(true, data, size); }

void UdpSocketPair::Run() {
  uint8_t buffer[kMaxDatagram];
  pollfd fds[3] = {{rtp_fd_, POLLIN, 0}, {rtcp_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  while (running_) {
    // The eventfd is not read, so once written it stays readable and poll cannot sleep through
    // Close.
    if (poll(fds, 3, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      // Drain what is queued; a datagram longer than the buffer is cut and then fails to parse.
      for (;;) {
        const ssize_t n = recv(fds[i].fd, buffer, sizeof buffer, 0);
        if (n < 0) break;
        // The buffer is reused for the next datagram, so the receiver must copy what it wants to
        // keep.
        receiver_(i == 1, buffer, static_cast<size_t>(n));
      }
    }
  }
}

}  // namespace webrtc::voe
