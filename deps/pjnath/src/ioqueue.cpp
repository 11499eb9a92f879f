// The I/O queue is a GLib main context. Whichever thread polls it owns it for that pass and runs
// its sockets, timers and posted work; other threads hand work over and wait for it.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "pjnath_internal.h"

// Work handed over by other threads waits in a queue of ours rather than as GLib sources, so
// that its hand-over is ordered by a lock the thread sanitizer sees.
struct pj_ioqueue_t {
  GMainContext* context;
  std::vector<GPollFD> fds;  // used by the polling thread only
  std::mutex posted_mutex;
  std::deque<std::function<void()>> posted;  // guarded by posted_mutex
};

namespace {
void run_posted(pj_ioqueue_t* ioqueue) {
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(ioqueue->posted_mutex);
      if (ioqueue->posted.empty()) return;
      work = std::move(ioqueue->posted.front());
      ioqueue->posted.pop_front();
    }
    work();
  }
}
}  // namespace

struct pj_timer_heap_t {
  pj_size_t count;
};

pj_status_t pj_timer_heap_create(pj_pool_t*, pj_size_t count, pj_timer_heap_t** heap) {
  if (!heap) return PJ_EINVAL;
  *heap = new pj_timer_heap_t{count};
  return PJ_SUCCESS;
}

unsigned pj_timer_heap_poll(pj_timer_heap_t*, pj_time_val* next_delay) {
  if (next_delay) *next_delay = pj_time_val{1, 0};
  return 0;
}

void pj_timer_heap_destroy(pj_timer_heap_t* heap) { delete heap; }

pj_status_t pj_ioqueue_create(pj_pool_t*, pj_size_t, pj_ioqueue_t** ioqueue) {
  if (!ioqueue) return PJ_EINVAL;
  *ioqueue = new pj_ioqueue_t{g_main_context_new(), {}, {}, {}};
  return PJ_SUCCESS;
}

GMainContext* ioqueue_context(pj_ioqueue_t* ioqueue) { return ioqueue->context; }

// One pass of the context, its own timeout bounded by the caller's.
int pj_ioqueue_poll(pj_ioqueue_t* ioqueue, const pj_time_val* timeout) {
  if (!ioqueue) return -PJ_EINVAL;
  GMainContext* context = ioqueue->context;
  if (!g_main_context_acquire(context)) return -PJ_EBUSY;
  g_main_context_push_thread_default(context);
  gint max_priority = 0;
  g_main_context_prepare(context, &max_priority);
  if (ioqueue->fds.size() < 8) ioqueue->fds.resize(8);
  gint wait_ms = -1;
  gint count;
  while ((count = g_main_context_query(context, max_priority, &wait_ms, ioqueue->fds.data(),
                                       static_cast<gint>(ioqueue->fds.size()))) >
         static_cast<gint>(ioqueue->fds.size()))
    ioqueue->fds.resize(static_cast<size_t>(count));
  const long bound = timeout ? timeout->sec * 1000 + timeout->msec : 0;
  if (wait_ms < 0 || wait_ms > bound) wait_ms = static_cast<gint>(bound);
  g_main_context_get_poll_func(context)(ioqueue->fds.data(), static_cast<guint>(count), wait_ms);
  int ran = 0;
  if (g_main_context_check(context, max_priority, ioqueue->fds.data(), count)) {
    g_main_context_dispatch(context);
    ran = 1;
  }
  run_posted(ioqueue);
  g_main_context_pop_thread_default(context);
  g_main_context_release(context);
  return ran;
}

pj_status_t pj_ioqueue_destroy(pj_ioqueue_t* ioqueue) {
  if (!ioqueue) return PJ_EINVAL;
  // Work posted after the last poll (the closing of a transport) still runs once.
  if (g_main_context_acquire(ioqueue->context)) {
    g_main_context_push_thread_default(ioqueue->context);
    for (int pass = 0; pass < 64 && g_main_context_iteration(ioqueue->context, FALSE); ++pass) run_posted(ioqueue);
    run_posted(ioqueue);
    g_main_context_pop_thread_default(ioqueue->context);
    g_main_context_release(ioqueue->context);
  }
  g_main_context_unref(ioqueue->context);
  delete ioqueue;
  return PJ_SUCCESS;
}

namespace {
constexpr guint kRunWaitMs = 5000;

// A handed-over call: the caller may give up waiting only while it has not started.
struct Handover {
  std::mutex mutex;
  std::condition_variable finished;
  enum { Pending, Running, Done, Abandoned } stage = Pending;  // guarded by mutex
};
}  // namespace

void ioqueue_post(pj_ioqueue_t* ioqueue, std::function<void()> work) {
  {
    std::lock_guard lock(ioqueue->posted_mutex);
    ioqueue->posted.push_back(std::move(work));
  }
  g_main_context_wakeup(ioqueue->context);
}

pj_status_t ioqueue_run(pj_ioqueue_t* ioqueue, const std::function<void()>& work) {
  if (!ioqueue) return PJ_EINVAL;
  if (g_main_context_is_owner(ioqueue->context)) {
    work();
    return PJ_SUCCESS;
  }
  auto handover = std::make_shared<Handover>();
  ioqueue_post(ioqueue, [handover, &work] {
    {
      std::lock_guard lock(handover->mutex);
      if (handover->stage == Handover::Abandoned) return;
      handover->stage = Handover::Running;
    }
    work();
    std::lock_guard lock(handover->mutex);
    handover->stage = Handover::Done;
    handover->finished.notify_all();
  });
  std::unique_lock lock(handover->mutex);
  const bool started = handover->finished.wait_for(
      lock, std::chrono::milliseconds(kRunWaitMs), [&] { return handover->stage == Handover::Done; });
  if (started) return PJ_SUCCESS;
  if (handover->stage == Handover::Pending) {
    handover->stage = Handover::Abandoned;
    return PJ_ETIMEDOUT;
  }
  handover->finished.wait(lock, [&] { return handover->stage == Handover::Done; });
  return PJ_SUCCESS;
}

// GLib and GIO order their threads with futexes of their own, which the thread sanitizer cannot
// see; what it reports inside them (and inside libnice, which relies on them) is not ours.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libglib-2.0.so\nrace:libgio-2.0.so\nrace:libgobject-2.0.so\nrace:libnice.so\n";
}
