#pragma once
// One per-call ICE transport with hooks that record what the worker thread reports, pinned to
// 127.0.0.1, for tests of two transports exchanging their SDP.
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "SipEngine/ice/ice_transport.h"
#include "tests/SipEngine/ice/sdp_text.h"

namespace ice_testing {

struct IcePeerOptions {
  int max_host_cands = 1;
  std::string turn_server;
  std::string turn_user, turn_password;
};

class IcePeer {
 public:
  explicit IcePeer(const IcePeerOptions& options = {});
  ~IcePeer();

  ice_session* ice() const { return ice_; }
  // Waits until the state hook reported the kind (counting reports of it); false on time-out.
  bool wait_state(int kind, int timeout_ms, int count = 1);
  int state_count(int kind) const;
  // An SDP of ours with the ICE attributes written into its session level.
  SdpMessage offer();
  // Sends the text behind the tag on the component until the peer received it.
  bool deliver(IcePeer& peer, unsigned component, int tag, const std::string& text);
  bool received(int tag, const std::string& text) const;
  void destroy();

 private:
  static int on_receive(void* self, unsigned component, const unsigned char* packet, int length);
  static void on_state(void* self, int kind);

  ice_session* ice_ = nullptr;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> states_;                            // guarded by mutex_
  std::vector<std::pair<int, std::string>> packets_;  // tag and payload; guarded by mutex_
};

}  // namespace ice_testing
