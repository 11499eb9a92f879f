// The stack's worker thread: a select loop over the transport socket and the wake-up pipe that
// reads datagrams, runs libosip2's timers and transaction state machines, refreshes
// registrations and sends keep-alives.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <sys/select.h>
#include <unistd.h>

#include "exosip_internal.h"

namespace exosip {
namespace {

// Datagrams read in one pass before the timers and state machines run again.
constexpr int kReadsPerPass = 64;
// With nothing due the loop sleeps until a datagram or a wake-up: every caller that queues work
// wakes it (stack_wake_worker), and every due time the stack keeps is read below. This bound only
// keeps the wait within what select takes.
constexpr int64_t kMaxIdleMs = 3600 * 1000;
// Timer passes walk every transaction; under load they are spaced by at least this.
constexpr int64_t kMinTimerSpacingMs = 10;

void drain_wake_pipe(int fd) {
  char buffer[64];
  while (read(fd, buffer, sizeof buffer) > 0) {
  }
}

int64_t next_wait_ms(Stack& s) {
  const int64_t now = now_ms();
  if (!s.marked.empty() || s.full_pass_needed) return 0;
  int64_t wait = s.next_timer_ms > 0 ? s.next_timer_ms - now : kMaxIdleMs;
  for (const int64_t due : {registrations_next_due_ms(), dialogs_next_due_ms()}) {
    if (due > 0) wait = std::min(wait, std::max<int64_t>(0, due - now));
  }
  if (options().keep_alive_ms > 0) {
    // No keep-alive scheduled yet: the pass schedules the first.
    wait = std::min(wait, std::max<int64_t>(0, s.next_keepalive_ms - now));
  }
  return std::clamp<int64_t>(wait, 0, kMaxIdleMs);
}

bool socket_readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

void read_datagrams(fd_set* ready) {
  for (int i = 0; i < kReadsPerPass; ++i) {
    eXtl_udp.tl_read_message(ready);
    const int fd = udp_tl_get_socket();
    if (fd < 0 || !socket_readable(fd)) return;
    FD_ZERO(ready);
    FD_SET(fd, ready);
  }
}

void run_keepalive(Stack& s) {
  const int interval = options().keep_alive_ms;
  if (interval <= 0) return;
  const int64_t now = now_ms();
  if (s.next_keepalive_ms == 0) s.next_keepalive_ms = now + interval;
  if (now < s.next_keepalive_ms) return;
  s.next_keepalive_ms = now + interval;
  eXtl_udp.tl_keepalive();
}

void worker_main() {
  pthread_setname_np(pthread_self(), "sip_worker");
  Stack& s = stack();
  while (!s.worker_stop) {
    fd_set ready;
    FD_ZERO(&ready);
    int fd_max = s.wake_pipe[0];
    FD_SET(s.wake_pipe[0], &ready);
    int64_t wait_ms;
    {
      std::lock_guard<std::recursive_mutex> guard(s.mutex);
      eXtl_udp.tl_set_fdset(&ready, &fd_max);
      wait_ms = next_wait_ms(s);
    }
    timeval timeout{time_t(wait_ms / 1000), suseconds_t((wait_ms % 1000) * 1000)};
    const int n = select(fd_max + 1, &ready, nullptr, nullptr, &timeout);
    if (n < 0 && errno != EINTR) {
      EXOSIP_TRACE(OSIP_ERROR, "eXosip: select failed: %s\n", strerror(errno));
    }
    if (s.worker_stop) break;
    std::lock_guard<std::recursive_mutex> guard(s.mutex);
    // Cleared before the pass, under the lock: work queued after it wakes the worker again.
    s.wake_pending = false;
    if (n > 0 && FD_ISSET(s.wake_pipe[0], &ready)) drain_wake_pipe(s.wake_pipe[0]);
    const int fd = udp_tl_get_socket();
    if (n > 0 && fd >= 0 && fd < FD_SETSIZE && FD_ISSET(fd, &ready)) read_datagrams(&ready);
    worker_run_pass();
    run_keepalive(s);
  }
}

// libosip2's timer checks and its queue walk visit every live transaction, so they run only when
// a timer is due (or an event was queued where only the walk finds it); events of the
// transactions we know are run directly, and the timers they start are read from them.
void compute_next_timer(Stack& s) {
  timeval lower{kMaxIdleMs / 1000, (kMaxIdleMs % 1000) * 1000};
  osip_timers_gettimeout(s.osip, &lower);
  const int64_t wait = std::max<int64_t>(kMinTimerSpacingMs, int64_t(lower.tv_sec) * 1000 + lower.tv_usec / 1000);
  s.next_timer_ms = now_ms() + wait;
}

void run_timers_if_due(Stack& s) {
  if (!s.full_pass_needed && s.next_timer_ms != 0 && now_ms() < s.next_timer_ms) return;
  osip_timers_ict_execute(s.osip);
  osip_timers_ist_execute(s.osip);
  osip_timers_nict_execute(s.osip);
  osip_timers_nist_execute(s.osip);
  osip_ict_execute(s.osip);
  osip_ist_execute(s.osip);
  osip_nict_execute(s.osip);
  osip_nist_execute(s.osip);
  s.full_pass_needed = false;
  compute_next_timer(s);
}

}  // namespace

void worker_run_pass() {
  Stack& s = stack();
  transactions_execute_marked();
  run_timers_if_due(s);
  osip_retransmissions_execute(s.osip);
  transactions_execute_marked();
  registrations_run_due();
  dialogs_run_due();
  transactions_execute_marked();
  transactions_free_finished();
}

void worker_start() {
  Stack& s = stack();
  if (s.worker.joinable()) return;
  s.worker_stop = false;
  s.next_keepalive_ms = 0;
  s.worker = std::thread(worker_main);
}

void worker_stop() {
  Stack& s = stack();
  if (!s.worker.joinable()) return;
  s.worker_stop = true;
  s.wake_pending = false;  // the stop must reach a worker asleep in select
  stack_wake_worker();
  s.worker.join();
}

}  // namespace exosip
