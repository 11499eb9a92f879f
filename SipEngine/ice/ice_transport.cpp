// The transport object's life: the process-wide start-up, creation with its pool, timer heap,
// I/O queue and two threads, and destruction.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "SipEngine/ice/ice_session.h"
#include "pjlib-util.h"

namespace {
// Starts pjlib, pjlib-util and pjnath for the process, then builds and takes apart ICE objects
// that each own their memory pool, timer heap, I/O queue and two threads. The worker thread drives
// timers and socket events by polling, and a semaphore wakes the send thread.
// ice_transport_global_init has to come before ice_transport_new, since the objects rest on the
// started library. Building stops at the first missing part and hands the half-made object to
// ice_transport_destroy, which copes with absent parts. The global pool serves only the
// descriptors of registered media threads.
bool initialised = false;
pj_caching_pool global_pool_factory;
pj_pool_t* global_pool = nullptr;
std::mutex registrations_mutex;
std::vector<pj_thread_desc*> registrations;  // guarded by registrations_mutex

// The heap reports 1000 ms or more when no timer of its own is due. The I/O queue's own timers
// (the ICE library's checks and keep-alives) end a poll by themselves, so the worker then waits
// this long at most, which only bounds how late it sees the quit flag.
constexpr long kIdlePollMs = 100;

int ice_transport_worker_thread(void* arg) {
  auto* ice = static_cast<ice_session*>(arg);
  while (!ice->quit) {
    pj_time_val delay{0, 0};
    // Runs the timers that are due and leaves in delay the time to the next one. A delay of 0 s 40
    // ms gives a 40 ms poll; 2 s 500 ms gives 2500, cut to 100.
    pj_timer_heap_poll(ice->timer_heap, &delay);
    long wait_ms = delay.sec * 1000 + delay.msec;
    if (wait_ms > kIdlePollMs) wait_ms = kIdlePollMs;
    if (wait_ms < 0) wait_ms = 0;
    const pj_time_val timeout{0, wait_ms};
    // A failing poll may return at once, so the sleep takes over its wait and keeps the loop from
    // spinning.
    if (pj_ioqueue_poll(ice->ioqueue, &timeout) < 0) pj_thread_sleep(static_cast<unsigned>(wait_ms));
  }
  return 0;
}

void log_failed(const char* call, pj_status_t status) {
  if (status != PJ_SUCCESS) PJ_LOG(1, (ICE_SENDER, "%s, %d", call, status));
}

// host or host:port; the port is 3478 when none is given.
void split_server(const std::string& text, std::string& host, pj_uint16_t& port) {
  const size_t colon = text.find(':');
  // Without a colon find returns npos, and substr then takes the whole text as the host.
  host = text.substr(0, colon);
  port = 3478;
  if (colon == std::string::npos) return;
  const long number = std::strtol(text.c_str() + colon + 1, nullptr, 10);
  // A port that is no number or out of range leaves 3478: "host:5000" gives 5000, "host:70000" and
  // "host:abc" both give 3478.
  if (number > 0 && number <= 65535) port = static_cast<pj_uint16_t>(number);
}

// Needs the timer heap and I/O queue made before, as their pointers are copied here. pj_str copies
// no text: cfg points into the object's own strings, which must not change or move while cfg is in
// use.
void fill_config(ice_session* ice) {
  pj_ice_strans_cfg& cfg = ice->cfg;
  // The defaults come first, since they overwrite the whole structure.
  pj_ice_strans_cfg_default(&cfg);
  cfg.stun_cfg.pf = &ice->pool_factory.factory;
  cfg.stun_cfg.timer_heap = ice->timer_heap;
  cfg.stun_cfg.ioqueue = ice->ioqueue;
  cfg.af = pj_AF_INET();
  cfg.resolver = nullptr;
  cfg.opt.aggressive = PJ_TRUE;
  if (ice->max_host_cands != -1) cfg.stun.max_host_cands = ice->max_host_cands;
  if (!ice->local_address.empty()) {
    pj_str_t address = pj_str(ice->local_address.data());
    // Port 0 leaves the choice of a free local port to the system.
    pj_sockaddr_init(pj_AF_INET(), &cfg.stun.cfg.bound_addr, &address, 0);
  }
  if (!ice->stun_server.empty()) {
    // The host string is filled before pj_str takes its pointer and length.
    split_server(ice->stun_server, ice->stun_host, cfg.stun.port);
    cfg.stun.server = pj_str(ice->stun_host.data());
    cfg.stun.cfg.ka_interval = 300;
  }
  if (!ice->turn_server.empty()) {
    split_server(ice->turn_server, ice->turn_host, cfg.turn.port);
    cfg.turn.server = pj_str(ice->turn_host.data());
    cfg.turn.auth_cred.type = PJ_STUN_AUTH_CRED_STATIC;
    cfg.turn.auth_cred.data.static_cred.username = pj_str(ice->turn_user.data());
    cfg.turn.auth_cred.data.static_cred.data_type = PJ_STUN_PASSWD_PLAIN;
    cfg.turn.auth_cred.data.static_cred.data = pj_str(ice->turn_password.data());
    cfg.turn.conn_type = ice->turn_over_tcp ? PJ_TURN_TP_TCP : PJ_TURN_TP_UDP;
    cfg.turn.alloc_param.ka_interval = 300;
  }
}

// A failure returns at once and leaves earlier threads running; the caller must then run
// ice_transport_destroy, which joins those that exist.
bool make_threads(ice_session* ice) {
  pj_status_t status = pj_thread_create(ice->pool, "ice", ice_transport_worker_thread, ice, 0, 0, &ice->worker_thread);
  log_failed("pj_thread_create(ice_session->pool, \"ice\", &ice_transport_worker_thread, ...)", status);
  if (status != PJ_SUCCESS) return false;
  // Starts at zero, so a wait blocks until something is posted. It exists before the send thread
  // is created, so that thread never meets a null semaphore.
  status = pj_sem_create(ice->pool, "ice", 0, 1, &ice->send_sem);
  log_failed("pj_sem_create(ice_session->pool, \"ice\", 0, 1, &ice_session->send_sem)", status);
  if (status != PJ_SUCCESS) return false;
  status = pj_thread_create(ice->pool, "ice", ice_transport_consume_thread, ice, 0, 0, &ice->consume_thread);
  log_failed("pj_thread_create(ice_session->pool, \"ice\", &ice_transport_consume_thread, ...)", status);
  return status == PJ_SUCCESS;
}

// Takes the pointer by reference to clear it; a thread that was never created is null and skipped.
void join_thread(pj_thread_t*& thread) {
  if (!thread) return;
  pj_thread_join(thread);
  pj_thread_destroy(thread);
  thread = nullptr;
}
}  // namespace

int ice_transport_global_init(IceLogWriter writer) {
  if (initialised) return 0;
  pj_log_set_decor(PJ_LOG_HAS_TIME | PJ_LOG_HAS_MICRO_SEC | PJ_LOG_HAS_SENDER | PJ_LOG_HAS_SPACE);
  // Set before pj_init so that the library's start-up lines reach the writer too.
  if (writer) pj_log_set_log_func(writer);
  // pjlib has to be up before the two libraries built on it. Failures are logged and do not change
  // the result.
  log_failed("pj_init()", pj_init());
  log_failed("pjlib_util_init()", pjlib_util_init());
  log_failed("pjnath_init()", pjnath_init());
  // A capacity of 0 means that released pools are freed, not kept for reuse.
  pj_caching_pool_init(&global_pool_factory, &pj_pool_factory_default_policy, 0);
  global_pool = pj_pool_create(&global_pool_factory.factory, "ice", 1024, 1024, nullptr);
  initialised = true;
  return 0;
}

void ice_transport_global_shutdown() {
  if (!initialised) return;
  PJ_LOG(3, (ICE_SENDER, "Shutting down.."));
  {
    std::lock_guard lock(registrations_mutex);
    registrations.clear();  // the descriptors go with the global pool
  }
  pj_caching_pool_destroy(&global_pool_factory);
  global_pool = nullptr;
  // Comes after the pool's destruction, which still uses pjlib.
  pj_shutdown();
  initialised = false;
}

// pjlib needs a descriptor for each foreign thread that calls it, and the descriptor must outlive
// the thread's use of the library; hence the global pool and not the stack. The lock also covers
// the allocation, because pj pools do no locking of their own.
void ice_transport_register_thread() {
  if (pj_thread_is_registered()) return;
  std::lock_guard lock(registrations_mutex);
  if (!global_pool) return;
  auto* desc = static_cast<pj_thread_desc*>(pj_pool_zalloc(global_pool, sizeof(pj_thread_desc)));
  pj_thread_t* thread = nullptr;
  if (!desc || pj_thread_register("ice", *desc, &thread) != PJ_SUCCESS) return;
  registrations.push_back(desc);
  PJ_LOG(3, (ICE_SENDER, "pj_thread_register: %d threads", static_cast<int>(registrations.size())));
}

ice_session* ice_transport_new(unsigned components, int max_host_cands, const char* stun_server,
                               const char* turn_server, bool turn_over_tcp, const char* turn_user,
                               const char* turn_password, const char* local_address) {
  auto* ice = new ice_session;
  PJ_LOG(3, (ICE_SENDER, "ice_transport_session_new"));
  pj_mutex_create_simple(nullptr, "ice", &ice->send_mutex);
  ice->comp_cnt = components;
  ice->max_host_cands = max_host_cands;
  ice->turn_over_tcp = turn_over_tcp;
  // A null text leaves the string empty, which fill_config reads as not given.
  if (stun_server) ice->stun_server = stun_server;
  if (turn_server) ice->turn_server = turn_server;
  if (turn_user) ice->turn_user = turn_user;
  if (turn_password) ice->turn_password = turn_password;
  if (local_address) ice->local_address = local_address;
  PJ_LOG(3, (ICE_SENDER, "ice_transport_new: stun srv %s, turn srv %s", ice->stun_server.c_str(),
             ice->turn_server.c_str()));
  pj_caching_pool_init(&ice->pool_factory, &pj_pool_factory_default_policy, 0);
  ice->pool = pj_pool_create(&ice->pool_factory.factory, "ice", 512, 512, nullptr);
  log_failed("pj_timer_heap_create(ice_session->pool, 100, &ice_session->ice_cfg.stun_cfg.timer_heap)",
             pj_timer_heap_create(ice->pool, 100, &ice->timer_heap));
  log_failed("pj_ioqueue_create(ice_session->pool, 16, &ice_session->ice_cfg.stun_cfg.ioqueue)",
             pj_ioqueue_create(ice->pool, 16, &ice->ioqueue));
  fill_config(ice);
  // The order matters: the worker polls the heap and the queue without checking them, so no thread
  // starts unless both exist.
  if (!ice->timer_heap || !ice->ioqueue || !make_threads(ice)) {
    ice_transport_destroy(ice);
    return nullptr;
  }
  return ice;
}

// The fields are stored without a lock, while the worker thread runs the hooks; set them before
// ice_transport_create_instance starts gathering.
int ice_transport_set_hooks(ice_session* ice, IceReceiveHook receive, IceStateHook state, void* user_datum) {
  ice->receive_hook = receive;
  ice->state_hook = state;
  ice->user_datum = user_datum;
  return 0;
}

// Must not be called from a hook: hooks run on the worker thread, which would then join itself.
void ice_transport_destroy(ice_session* ice) {
  if (!ice) return;
  std::memset(&ice->remote, 0, sizeof(ice->remote));
  if (ice->strans) {
    ice_drop_instance(ice);
    pj_thread_sleep(500);  // the worker closes the stream transport's allocations meanwhile
  }
  // Set only after the pause above, as the worker leaves its loop once it sees the flag.
  ice->quit = true;
  if (ice->send_sem) {
    pj_mutex_lock(ice->send_mutex);
    // Wakes a send thread that is waiting on the semaphore; otherwise the join below could wait
    // forever.
    pj_sem_post(ice->send_sem);
    pj_mutex_unlock(ice->send_mutex);
  }
  join_thread(ice->worker_thread);
  join_thread(ice->consume_thread);
  // Both threads have ended by now, so nothing polls the queue or heap and send_queue can be
  // cleared without its mutex.
  if (ice->ioqueue) pj_ioqueue_destroy(ice->ioqueue);
  if (ice->timer_heap) pj_timer_heap_destroy(ice->timer_heap);
  ice->send_queue.clear();
  pj_mutex_destroy(ice->send_mutex);
  if (ice->send_sem) pj_sem_destroy(ice->send_sem);
  // Last of the library's parts, because the threads, semaphore, heap and queue were allocated
  // from this factory's pool.
  pj_caching_pool_destroy(&ice->pool_factory);
  PJ_LOG(3, (ICE_SENDER, "ICE instance destroyed"));
  delete ice;
}

// The number is cast unchecked, so it has to be a pj_stun_nat_type value. The name belongs to the
// library and is not freed.
const char* ice_transport_nat_type_name(int nat_type) {
  return pj_stun_get_nat_name(static_cast<pj_stun_nat_type>(nat_type));
}
