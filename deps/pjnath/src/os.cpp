// Threads, semaphores and mutexes over the C++ library. The objects come from the heap and are
// freed by their destroy call; the pool argument only names where pjlib would take them.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <pthread.h>

#include "pjlib.h"

struct pj_thread_t {
  std::thread thread;
  bool registered = false;  // a foreign thread known through its descriptor
};

namespace {
thread_local bool known_to_pjlib = false;
}

pj_status_t pj_thread_create(pj_pool_t*, const char* name, pj_thread_proc proc, void* arg, pj_size_t,
                             unsigned, pj_thread_t** thread) {
  if (!proc || !thread) return PJ_EINVAL;
  auto* made = new pj_thread_t;
  // The kernel keeps 15 characters of a thread's name.
  const std::string thread_name = std::string(name ? name : "pj").substr(0, 15);
  try {
    made->thread = std::thread([proc, arg, thread_name] {
      pthread_setname_np(pthread_self(), thread_name.c_str());
      known_to_pjlib = true;
      proc(arg);
    });
  } catch (...) {
    delete made;
    *thread = nullptr;
    return PJ_ENOMEM;
  }
  *thread = made;
  return PJ_SUCCESS;
}

pj_status_t pj_thread_join(pj_thread_t* thread) {
  if (!thread || thread->registered) return PJ_EINVAL;
  if (thread->thread.joinable()) thread->thread.join();
  return PJ_SUCCESS;
}

pj_status_t pj_thread_destroy(pj_thread_t* thread) {
  if (!thread) return PJ_EINVAL;
  if (thread->thread.joinable()) thread->thread.detach();
  if (!thread->registered) delete thread;
  return PJ_SUCCESS;
}

pj_status_t pj_thread_sleep(unsigned msec) {
  std::this_thread::sleep_for(std::chrono::milliseconds(msec));
  return PJ_SUCCESS;
}

pj_bool_t pj_thread_is_registered() { return known_to_pjlib ? PJ_TRUE : PJ_FALSE; }

// The record lives in the caller's descriptor, which must outlive the thread's use of pjlib.
pj_status_t pj_thread_register(const char*, pj_thread_desc desc, pj_thread_t** thread) {
  static_assert(sizeof(pj_thread_desc) >= sizeof(pj_thread_t));
  if (!desc || !thread) return PJ_EINVAL;
  std::memset(desc, 0, sizeof(pj_thread_desc));
  auto* record = new (desc) pj_thread_t;
  record->registered = true;
  known_to_pjlib = true;
  *thread = record;
  return PJ_SUCCESS;
}

struct pj_sem_t {
  std::mutex mutex;
  std::condition_variable posted;
  unsigned count;  // guarded by mutex
  unsigned max;
};

pj_status_t pj_sem_create(pj_pool_t*, const char*, unsigned initial, unsigned max, pj_sem_t** sem) {
  if (!sem || max == 0) return PJ_EINVAL;
  *sem = new pj_sem_t{{}, {}, initial < max ? initial : max, max};
  return PJ_SUCCESS;
}

pj_status_t pj_sem_wait(pj_sem_t* sem) {
  if (!sem) return PJ_EINVAL;
  std::unique_lock lock(sem->mutex);
  sem->posted.wait(lock, [sem] { return sem->count > 0; });
  --sem->count;
  return PJ_SUCCESS;
}

// Posts beyond the maximum are kept as one: the waiter only needs to know there is work.
pj_status_t pj_sem_post(pj_sem_t* sem) {
  if (!sem) return PJ_EINVAL;
  {
    std::lock_guard lock(sem->mutex);
    if (sem->count < sem->max) ++sem->count;
  }
  sem->posted.notify_one();
  return PJ_SUCCESS;
}

pj_status_t pj_sem_destroy(pj_sem_t* sem) {
  if (!sem) return PJ_EINVAL;
  delete sem;
  return PJ_SUCCESS;
}

struct pj_mutex_t {
  std::mutex mutex;
};

pj_status_t pj_mutex_create_simple(pj_pool_t*, const char*, pj_mutex_t** mutex) {
  if (!mutex) return PJ_EINVAL;
  *mutex = new pj_mutex_t;
  return PJ_SUCCESS;
}

pj_status_t pj_mutex_lock(pj_mutex_t* mutex) {
  if (!mutex) return PJ_EINVAL;
  mutex->mutex.lock();
  return PJ_SUCCESS;
}

pj_status_t pj_mutex_unlock(pj_mutex_t* mutex) {
  if (!mutex) return PJ_EINVAL;
  mutex->mutex.unlock();
  return PJ_SUCCESS;
}

pj_status_t pj_mutex_destroy(pj_mutex_t* mutex) {
  if (!mutex) return PJ_EINVAL;
  delete mutex;
  return PJ_SUCCESS;
}
