/*
 * Runs one ICE transport with its own pool, timer heap and I/O queue, all driven by a single
 * polling thread, so that a test can block until something happens. The library's callbacks store
 * statuses and datagrams under mutex_ and signal changed_, on which the wait methods sleep. The
 * constructor starts polling before it creates the transport, and the destructor removes the
 * transport while polling still goes on. start() reads candidates and credentials straight from
 * the other endpoint, which stands in for signalling.
 */
#include "tests/deps/pjnath/ice_endpoint.h"

#include <algorithm>
#include <chrono>

namespace pjnath_testing {

IceEndpoint::IceEndpoint(const EndpointOptions& options)
    : turn_user_(options.turn_user), turn_password_(options.turn_password) {
  pj_init();
  pj_caching_pool_init(&pool_factory_, &pj_pool_factory_default_policy, 0);
  pool_ = pj_pool_create(&pool_factory_.factory, "test", 512, 512, nullptr);
  pj_timer_heap_create(pool_, 100, &timer_heap_);
  pj_ioqueue_create(pool_, 16, &ioqueue_);
  // The new thread may poll before the constructor is done. It touches only the heap, the queue
  // and members with initializers, so the heap and queue have to be created first.
  pj_thread_create(pool_, "test", poll_thread, this, 0, 0, &thread_);

  pj_ice_strans_cfg cfg;
  pj_ice_strans_cfg_default(&cfg);
  cfg.stun_cfg.ioqueue = ioqueue_;
  cfg.stun_cfg.timer_heap = timer_heap_;
  cfg.stun.max_host_cands = options.max_host_cands;
  pj_str_t loopback = pj_str(const_cast<char*>("127.0.0.1"));
  // Port 0 lets the system choose, so several endpoints can share the loopback address.
  pj_sockaddr_init(pj_AF_INET(), &cfg.stun.cfg.bound_addr, &loopback, 0);
  // Declared outside the block because cfg.turn.server points into its buffer, which must live
  // until the create call below has read cfg.
  std::string turn_host;
  if (!options.turn_server.empty()) {
    const size_t colon = options.turn_server.find(':');
    turn_host = options.turn_server.substr(0, colon);
    cfg.turn.server = pj_str(turn_host.data());
    cfg.turn.port = static_cast<pj_uint16_t>(std::stoi(options.turn_server.substr(colon + 1)));
    cfg.turn.auth_cred.data.static_cred.username = pj_str(turn_user_.data());
    cfg.turn.auth_cred.data.static_cred.data = pj_str(turn_password_.data());
  }
  // The static callbacks get this back as the transport's user data. They work from the pointer
  // passed to them and not from transport_, which may not be assigned yet when the first one runs.
  pj_ice_strans_cb cb{on_rx_data, on_ice_complete};
  pj_ice_strans_create("test", &cfg, options.components, this, &cb, &transport_);
}

IceEndpoint::~IceEndpoint() {
  destroy_transport();
  pj_thread_sleep(100);  // the agent's closing runs on the polling thread
  // Set only after the pause, since the polling loop has to keep turning for the transport's
  // closing to finish.
  quit_ = true;
  if (thread_) {
    pj_thread_join(thread_);
    pj_thread_destroy(thread_);
  }
  pj_ioqueue_destroy(ioqueue_);
  pj_timer_heap_destroy(timer_heap_);
  // The heap and the queue live in memory from pool_, so the factory behind that pool goes last.
  pj_caching_pool_destroy(&pool_factory_);
}

void IceEndpoint::destroy_transport() {
  if (transport_) pj_ice_strans_destroy(transport_);
  // Clearing the pointer lets a test destroy the transport early and the destructor call this
  // again without effect.
  transport_ = nullptr;
}

int IceEndpoint::poll_thread(void* self) {
  auto* endpoint = static_cast<IceEndpoint*>(self);
  // Recorded before the first poll, so callbacks made from this loop already find the id to
  // compare with.
  endpoint->worker_id_ = std::this_thread::get_id();
  while (!endpoint->quit_) {
    pj_time_val delay{0, 0};
    pj_timer_heap_poll(endpoint->timer_heap_, &delay);
    // Sleeps until the next timer is due, but at most 10 ms, so quit_ and newly added timers are
    // noticed soon: a delay of 250 ms becomes 10, one of 4 ms stays 4.
    const pj_time_val timeout{0, std::min(10L, delay.sec * 1000 + delay.msec)};
    pj_ioqueue_poll(endpoint->ioqueue_, &timeout);
  }
  return 0;
}

void IceEndpoint::note_callback_thread() {
  // The flag is never cleared, so one callback on a foreign thread shows however late the test
  // asks.
  if (std::this_thread::get_id() != worker_id_.load()) callback_off_worker_ = true;
}

void IceEndpoint::on_rx_data(pj_ice_strans* st, unsigned comp, void* packet, pj_size_t size, const pj_sockaddr_t*,
                             unsigned) {
  auto* self = static_cast<IceEndpoint*>(pj_ice_strans_get_user_data(st));
  self->note_callback_thread();
  std::lock_guard lock(self->mutex_);
  // The bytes are copied because the packet buffer belongs to the library and is only lent for the
  // callback.
  self->received_.emplace_back(comp, std::string(static_cast<const char*>(packet), size));
  self->changed_.notify_all();
}

// The end of gathering sets init_status_; an outcome of another operation goes to
// negotiation_status_.
void IceEndpoint::on_ice_complete(pj_ice_strans* st, pj_ice_strans_op op, pj_status_t status) {
  auto* self = static_cast<IceEndpoint*>(pj_ice_strans_get_user_data(st));
  self->note_callback_thread();
  std::lock_guard lock(self->mutex_);
  (op == PJ_ICE_STRANS_OP_INIT ? self->init_status_ : self->negotiation_status_) = status;
  self->changed_.notify_all();
}

// Takes the status by reference so that it is read again under the lock after each wakeup. An
// outcome that came before the call returns at once, and a timeout leaves PJ_EPENDING.
pj_status_t IceEndpoint::wait_status(pj_status_t& status, int timeout_ms) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return status != PJ_EPENDING; });
  return status;
}

pj_status_t IceEndpoint::wait_init(int timeout_ms) { return wait_status(init_status_, timeout_ms); }
pj_status_t IceEndpoint::wait_negotiation(int timeout_ms) { return wait_status(negotiation_status_, timeout_ms); }

// Call this before negotiating again, or wait_negotiation() returns the earlier result at once.
// The gathering status stays, as a restart does not gather anew.
void IceEndpoint::forget_outcomes() {
  std::lock_guard lock(mutex_);
  negotiation_status_ = PJ_EPENDING;
  received_.clear();
}

std::vector<pj_ice_sess_cand> IceEndpoint::candidates() const {
  std::vector<pj_ice_sess_cand> all;
  // Tries every possible component id and skips those the transport refuses, so the result is
  // ordered by component.
  for (unsigned comp = 1; comp <= PJ_ICE_MAX_COMP; ++comp) {
    pj_ice_sess_cand cands[PJ_ICE_MAX_CAND];
    // Goes in as the array's capacity and comes back as the number filled, so it is set anew for
    // each component.
    unsigned count = PJ_ICE_MAX_CAND;
    if (pj_ice_strans_enum_cands(transport_, comp, &count, cands) != PJ_SUCCESS) continue;
    all.insert(all.end(), cands, cands + count);
  }
  return all;
}

std::string IceEndpoint::ufrag() const {
  pj_str_t ufrag{};
  pj_ice_strans_get_ufrag_pwd(transport_, &ufrag, nullptr, nullptr, nullptr);
  return std::string(ufrag.ptr, ufrag.slen);
}

std::string IceEndpoint::pwd() const {
  pj_str_t pwd{};
  pj_ice_strans_get_ufrag_pwd(transport_, nullptr, &pwd, nullptr, nullptr);
  return std::string(pwd.ptr, pwd.slen);
}

pj_status_t IceEndpoint::start(const IceEndpoint& peer) {
  // The pj_str_t values below only point into these strings, which must stay alive through the
  // call.
  std::string ufrag = peer.ufrag(), pwd = peer.pwd();
  const pj_str_t rem_ufrag = pj_str(ufrag.data()), rem_pwd = pj_str(pwd.data());
  const std::vector<pj_ice_sess_cand> cands = peer.candidates();
  return pj_ice_strans_start_ice(transport_, &rem_ufrag, &rem_pwd, static_cast<unsigned>(cands.size()),
                                 cands.data());
}

bool IceEndpoint::wait_received(unsigned comp, const std::string& text, int timeout_ms) {
  std::unique_lock lock(mutex_);
  // Matches are not removed from received_, so a text seen once satisfies later calls too, and a
  // timeout of 0 simply looks it up.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    return std::find(received_.begin(), received_.end(), std::make_pair(comp, text)) != received_.end();
  });
}

}  // namespace pjnath_testing
