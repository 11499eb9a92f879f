#pragma once
// One ICE stream transport on its own I/O queue and polling thread, recording what its
// callbacks report, for tests of two transports talking over 127.0.0.1.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pjnath.h"

namespace pjnath_testing {

struct EndpointOptions {
  unsigned components = 2;
  int max_host_cands = 1;
  std::string turn_server;  // "host:port"
  std::string turn_user, turn_password;
};

class IceEndpoint {
 public:
  explicit IceEndpoint(const EndpointOptions& options = {});
  ~IceEndpoint();

  pj_ice_strans* transport() const { return transport_; }
  // Waits for the outcome of gathering or negotiation; PJ_EPENDING when none came in time.
  pj_status_t wait_init(int timeout_ms);
  pj_status_t wait_negotiation(int timeout_ms);
  // The local candidates of every component and the credentials, for the peer.
  std::vector<pj_ice_sess_cand> candidates() const;
  std::string ufrag() const;
  std::string pwd() const;
  pj_status_t start(const IceEndpoint& peer);
  // Waits until a datagram with this text came on the component.
  bool wait_received(unsigned comp, const std::string& text, int timeout_ms);
  void forget_outcomes();
  bool callbacks_on_worker() const { return !callback_off_worker_; }
  void destroy_transport();

 private:
  static int poll_thread(void* self);
  static void on_rx_data(pj_ice_strans*, unsigned comp, void* packet, pj_size_t size, const pj_sockaddr_t*,
                         unsigned);
  static void on_ice_complete(pj_ice_strans*, pj_ice_strans_op op, pj_status_t status);
  pj_status_t wait_status(pj_status_t& status, int timeout_ms);
  void note_callback_thread();

  pj_caching_pool pool_factory_{};
  pj_pool_t* pool_ = nullptr;
  pj_timer_heap_t* timer_heap_ = nullptr;
  pj_ioqueue_t* ioqueue_ = nullptr;
  pj_thread_t* thread_ = nullptr;
  std::atomic<bool> quit_{false};
  std::atomic<std::thread::id> worker_id_{};
  std::atomic<bool> callback_off_worker_{false};
  pj_ice_strans* transport_ = nullptr;
  std::string turn_user_, turn_password_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  pj_status_t init_status_ = PJ_EPENDING;         // guarded by mutex_
  pj_status_t negotiation_status_ = PJ_EPENDING;  // guarded by mutex_
  std::vector<std::pair<unsigned, std::string>> received_;  // guarded by mutex_
};

}  // namespace pjnath_testing
