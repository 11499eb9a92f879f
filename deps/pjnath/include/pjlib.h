#pragma once
// The pjlib calls the per-call ICE transport uses: status codes, strings, pools, threads,
// semaphores, mutexes, logging, socket addresses, the timer heap and the I/O queue. The I/O queue
// owns a GLib main context; polling it on a thread makes that thread the one that runs every
// timer, socket and callback of the ICE stream transports made on it.
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

using pj_status_t = int;
using pj_bool_t = int;
using pj_size_t = size_t;
using pj_ssize_t = long;
using pj_uint8_t = uint8_t;
using pj_uint16_t = uint16_t;
using pj_uint32_t = uint32_t;
using pj_int32_t = int32_t;

constexpr pj_bool_t PJ_TRUE = 1;
constexpr pj_bool_t PJ_FALSE = 0;

constexpr pj_status_t PJ_SUCCESS = 0;
constexpr pj_status_t PJ_ERRNO_START_STATUS = 70000;
constexpr pj_status_t PJ_EUNKNOWN = 70001;
constexpr pj_status_t PJ_EPENDING = 70002;
constexpr pj_status_t PJ_EINVAL = 70004;
constexpr pj_status_t PJ_ENOTFOUND = 70006;
constexpr pj_status_t PJ_ENOMEM = 70007;
constexpr pj_status_t PJ_ETIMEDOUT = 70009;
constexpr pj_status_t PJ_EBUSY = 70011;
constexpr pj_status_t PJ_EINVALIDOP = 70013;
constexpr pj_status_t PJ_EEXISTS = 70015;
constexpr pj_status_t PJ_ETOOBIG = 70017;

// The text of a status, NUL-terminated in the caller's buffer.
struct pj_str_t {
  char* ptr;
  pj_ssize_t slen;
};
pj_str_t pj_str(char* text);
pj_str_t pj_strerror(pj_status_t status, char* buffer, pj_size_t size);

// ---- Pools: every block of a pool lives until the pool is released ----------------------------

struct pj_pool_t;
struct pj_pool_factory_policy {
  pj_size_t block_alignment;
};
extern const pj_pool_factory_policy pj_pool_factory_default_policy;

struct pj_pool_factory_state;
struct pj_pool_factory {
  pj_pool_factory_state* state;
};
// The caching pool is a factory whose destruction releases every pool still made from it.
struct pj_caching_pool {
  pj_pool_factory factory;
};
void pj_caching_pool_init(pj_caching_pool* cp, const pj_pool_factory_policy* policy,
                          pj_size_t max_capacity);
void pj_caching_pool_destroy(pj_caching_pool* cp);

pj_pool_t* pj_pool_create(pj_pool_factory* factory, const char* name, pj_size_t initial_size,
                          pj_size_t increment_size, void* callback);
void* pj_pool_alloc(pj_pool_t* pool, pj_size_t size);
void* pj_pool_zalloc(pj_pool_t* pool, pj_size_t size);
void pj_pool_release(pj_pool_t* pool);

// ---- Library life --------------------------------------------------------------------------------

pj_status_t pj_init();
void pj_shutdown();

// ---- Threads, semaphores, mutexes ----------------------------------------------------------------

struct pj_thread_t;
using pj_thread_proc = int (*)(void* arg);
using pj_thread_desc = long[256 / sizeof(long)];

pj_status_t pj_thread_create(pj_pool_t* pool, const char* name, pj_thread_proc proc, void* arg,
                             pj_size_t stack_size, unsigned flags, pj_thread_t** thread);
pj_status_t pj_thread_join(pj_thread_t* thread);
pj_status_t pj_thread_destroy(pj_thread_t* thread);
pj_status_t pj_thread_sleep(unsigned msec);
// Threads pjlib did not start are known to it once registered with a descriptor they keep.
pj_bool_t pj_thread_is_registered();
pj_status_t pj_thread_register(const char* name, pj_thread_desc desc, pj_thread_t** thread);

struct pj_sem_t;
pj_status_t pj_sem_create(pj_pool_t* pool, const char* name, unsigned initial, unsigned max,
                          pj_sem_t** sem);
pj_status_t pj_sem_wait(pj_sem_t* sem);
pj_status_t pj_sem_post(pj_sem_t* sem);
pj_status_t pj_sem_destroy(pj_sem_t* sem);

struct pj_mutex_t;
pj_status_t pj_mutex_create_simple(pj_pool_t* pool, const char* name, pj_mutex_t** mutex);
pj_status_t pj_mutex_lock(pj_mutex_t* mutex);
pj_status_t pj_mutex_unlock(pj_mutex_t* mutex);
pj_status_t pj_mutex_destroy(pj_mutex_t* mutex);

// ---- Logging -------------------------------------------------------------------------------------

enum pj_log_decoration {
  PJ_LOG_HAS_TIME = 0x10,
  PJ_LOG_HAS_MICRO_SEC = 0x20,
  PJ_LOG_HAS_SENDER = 0x40,
  PJ_LOG_HAS_NEWLINE = 0x80,
  PJ_LOG_HAS_SPACE = 0x200,
};
using pj_log_func = void (*)(int level, const char* data, int length);

void pj_log_set_decor(unsigned decor);
void pj_log_set_log_func(pj_log_func func);
void pj_log_set_level(int level);
int pj_log_get_level();
void pj_log_1(const char* sender, const char* format, ...) __attribute__((format(printf, 2, 3)));
void pj_log_3(const char* sender, const char* format, ...) __attribute__((format(printf, 2, 3)));
void pj_log_4(const char* sender, const char* format, ...) __attribute__((format(printf, 2, 3)));
void pj_log_5(const char* sender, const char* format, ...) __attribute__((format(printf, 2, 3)));
#define PJ_LOG(level, arg)                       \
  do {                                           \
    if ((level) <= pj_log_get_level()) pj_log_##level arg; \
  } while (0)

// ---- Socket addresses ------------------------------------------------------------------------------

union pj_sockaddr {
  sockaddr addr;
  sockaddr_in ipv4;
  sockaddr_in6 ipv6;
};
using pj_sockaddr_t = void;

int pj_AF_INET();
int pj_AF_INET6();
// With a text of none, the address is any (0.0.0.0 or ::).
pj_status_t pj_sockaddr_init(int af, pj_sockaddr* addr, const pj_str_t* text, pj_uint16_t port);
pj_bool_t pj_sockaddr_has_addr(const pj_sockaddr_t* addr);
pj_uint16_t pj_sockaddr_get_port(const pj_sockaddr_t* addr);
void pj_sockaddr_set_port(pj_sockaddr* addr, pj_uint16_t port);
unsigned pj_sockaddr_get_len(const pj_sockaddr_t* addr);
// flags 0: the address alone; 1: with ":port" (IPv6 in brackets).
char* pj_sockaddr_print(const pj_sockaddr_t* addr, char* buffer, int size, unsigned flags);
int pj_sockaddr_cmp(const pj_sockaddr_t* a, const pj_sockaddr_t* b);

// ---- Timer heap and I/O queue ----------------------------------------------------------------------

struct pj_time_val {
  long sec;
  long msec;
};

// The transports' timers are sources of the I/O queue's main context, run by its poll; the heap
// itself never holds an entry, so its poll always reports nothing due.
struct pj_timer_heap_t;
pj_status_t pj_timer_heap_create(pj_pool_t* pool, pj_size_t count, pj_timer_heap_t** heap);
unsigned pj_timer_heap_poll(pj_timer_heap_t* heap, pj_time_val* next_delay);
void pj_timer_heap_destroy(pj_timer_heap_t* heap);

struct pj_ioqueue_t;
pj_status_t pj_ioqueue_create(pj_pool_t* pool, pj_size_t max_handles, pj_ioqueue_t** ioqueue);
// Waits at most the timeout for sockets and timers and runs what is due. The number of sources
// run, or a negative status.
int pj_ioqueue_poll(pj_ioqueue_t* ioqueue, const pj_time_val* timeout);
pj_status_t pj_ioqueue_destroy(pj_ioqueue_t* ioqueue);
