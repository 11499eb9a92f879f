// The process-wide stack: init and quit, the lock, options, listening.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/select.h>
#include <netinet/in.h>
#include <time.h>
#include <unistd.h>

#include "exosip_internal.h"
#include "resolver.h"

namespace exosip {

Stack& stack() {
  static Stack instance;
  return instance;
}

Options& options() {
  static Options instance;
  return instance;
}

// Runs in both eXosip_init() and eXosip_quit(), so options set before init are lost. The accounts
// mutex covers just the account list, not the plain numbers above it.
void options_reset() {
  Options& opts = options();
  opts.keep_alive_ms = 0;
  opts.learn_port = 0;
  opts.use_rport = 1;
  opts.dont_send_101 = 0;
  opts.dscp = 26;
  opts.ipv6 = 0;
  std::lock_guard<std::mutex> guard(opts.accounts_mutex);
  opts.accounts.clear();
}

// Monotonic, so setting the system's clock does not move deadlines. 5 s and 250000000 ns give
// 5250. The values are good for comparing with each other, not as a time of day.
int64_t now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void stack_wake_worker() {
  Stack& s = stack();
  // One byte per worker pass is enough: the pass runs everything queued before it began.
  if (s.wake_pending.exchange(true)) return;
  int fd = s.wake_pipe[1];
  if (fd >= 0) {
    char byte = 1;
    // A full pipe already means a wake-up is pending.
    if (write(fd, &byte, 1) < 0 && errno != EAGAIN) {
      EXOSIP_TRACE(OSIP_WARNING, "eXosip: cannot wake the worker: %s\n", strerror(errno));
    }
  }
}

// Copies the result out under the mutex, since the list may change right after. Without a match,
// or when the matching account has an empty nat_ip, it returns false and leaves ip and port
// untouched.
bool account_info_for(const char* proxy_host, std::string* ip, int* port) {
  if (proxy_host == nullptr) return false;
  Options& opts = options();
  std::lock_guard<std::mutex> guard(opts.accounts_mutex);
  for (const auto& info : opts.accounts) {
    if (osip_strcasecmp(info.proxy, proxy_host) == 0 && info.nat_ip[0] != '\0') {
      *ip = info.nat_ip;
      *port = info.nat_port;
      return true;
    }
  }
  return false;
}

// On failure both descriptors are -1, which stack_wake_worker() and close_wake_pipe() take as no
// pipe. Non-blocking mode matters to the writer: a full pipe gives EAGAIN instead of stalling the
// caller.
static bool open_wake_pipe(Stack& s) {
  if (pipe2(s.wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    s.wake_pipe[0] = s.wake_pipe[1] = -1;
    return false;
  }
  if (s.wake_pipe[0] >= FD_SETSIZE) {  // the worker's select could not watch it
    close(s.wake_pipe[0]);
    close(s.wake_pipe[1]);
    s.wake_pipe[0] = s.wake_pipe[1] = -1;
    return false;
  }
  return true;
}

// The loop variable is a reference, so each descriptor is reset to -1 and a second call closes
// nothing.
static void close_wake_pipe(Stack& s) {
  for (int& fd : s.wake_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

}  // namespace exosip

using namespace exosip;

extern "C" {

int eXosip_init(void) {
  Stack& s = stack();
  std::lock_guard<std::recursive_mutex> guard(s.mutex);
  if (s.initialised) return OSIP_WRONG_STATE;
  if (osip_init(&s.osip) != OSIP_SUCCESS) return OSIP_NOMEM;
  // A flag left true from an earlier run would make stack_wake_worker() return before writing to
  // the new pipe.
  s.wake_pending = false;
  if (!open_wake_pipe(s)) {
    // Undoes osip_init(), so a failed init leaves nothing behind and may be tried again.
    osip_release(s.osip);
    s.osip = nullptr;
    return OSIP_UNDEFINED_ERROR;
  }
  transactions_install_callbacks(s.osip);
  options_reset();
  udp_tl_init();
  s.next_rid = 1;
  s.next_keepalive_ms = 0;
  s.tls_ctx_set = false;
  // Set last, while the lock is still held, so other threads that check it under the lock see a
  // complete stack or none.
  s.initialised = true;
  return OSIP_SUCCESS;
}

void eXosip_quit(void) {
  Stack& s = stack();
  // The worker and the resolver take the lock themselves, so they stop before it is held here.
  worker_stop();
  resolver_stop();
  std::lock_guard<std::recursive_mutex> guard(s.mutex);
  if (!s.initialised) return;
  // A caller must not ring on into a stack that goes away: refused while the socket is open.
  calls_refuse_unanswered();
  transactions_execute_marked();
  udp_tl_free();
  calls_free_all();
  subscriptions_free_all();
  publications_free_all();
  registrations_free_all();
  transactions_free_all();
  // The transaction lists live inside the osip_t, so it can go only after transactions_free_all().
  osip_release(s.osip);
  s.osip = nullptr;
  close_wake_pipe(s);
  event_queue_clear();
  auth_clear_all();
  options_reset();
  s.initialised = false;
}

// The mutex is recursive: a thread holding it may call functions here that lock it again. Each
// lock needs its own unlock from the same thread.
int eXosip_lock(void) {
  stack().mutex.lock();
  return 0;
}

int eXosip_unlock(void) {
  stack().mutex.unlock();
  return 0;
}

// What value points to depends on opt: an eXosip_account_info for EXOSIP_OPT_ADD_ACCOUNT_INFO, an
// int for the other options handled here.
int eXosip_set_option(int opt, const void* value) {
  if (value == nullptr) return OSIP_BADPARAMETER;
  Options& opts = options();
  // Called only in the int cases, so an account is never read as a number.
  const auto number = [value] { return *static_cast<const int*>(value); };
  switch (opt) {
    case EXOSIP_OPT_UDP_KEEP_ALIVE:
      opts.keep_alive_ms = number();
      stack_wake_worker();  // an idle worker schedules the first keep-alive
      return OSIP_SUCCESS;
    case EXOSIP_OPT_UDP_LEARN_PORT: opts.learn_port = number(); return OSIP_SUCCESS;
    case EXOSIP_OPT_USE_RPORT: opts.use_rport = number(); return OSIP_SUCCESS;
    case EXOSIP_OPT_DONT_SEND_101: opts.dont_send_101 = number(); return OSIP_SUCCESS;
    case EXOSIP_OPT_SET_DSCP: opts.dscp = number(); return OSIP_SUCCESS;
    case EXOSIP_OPT_ADD_ACCOUNT_INFO: {
      const auto* info = static_cast<const eXosip_account_info*>(value);
      std::lock_guard<std::mutex> guard(opts.accounts_mutex);
      // Looks for the same proxy, ignoring case, before testing the limit, so an account can still
      // be updated when the list is full.
      for (auto& known : opts.accounts) {
        if (osip_strcasecmp(known.proxy, info->proxy) == 0) {
          known = *info;
          return OSIP_SUCCESS;
        }
      }
      if (opts.accounts.size() >= kMaxAccountInfos) return OSIP_NOMEM;
      opts.accounts.push_back(*info);
      return OSIP_SUCCESS;
    }
    default: return OSIP_BADPARAMETER;
  }
}

void eXosip_enable_ipv6(int ipv6_enable) { options().ipv6 = ipv6_enable ? 1 : 0; }

void eXosip_set_user_agent(const char* user_agent) {
  std::lock_guard<std::recursive_mutex> guard(stack().mutex);
  stack().user_agent = user_agent ? user_agent : "";
}

// Copies the structure itself, not what its members may point to. eXosip_init() clears
// tls_ctx_set, so the call belongs after it.
int eXosip_set_tls_ctx(eXosip_tls_ctx_t* ctx) {
  if (ctx == nullptr) return TLS_ERR_NO_PARAM;
  std::lock_guard<std::recursive_mutex> guard(stack().mutex);
  stack().tls_ctx = *ctx;
  stack().tls_ctx_set = true;
  return TLS_OK;
}

// Needs an initialised stack with no open socket; a second call while one is open returns
// OSIP_WRONG_STATE. The address, port and family are put into eXtl_udp before tl_open(), and the
// worker starts only once that has succeeded.
int eXosip_listen_addr(int transport, const char* addr, int port, int family, int secure) {
  Stack& s = stack();
  std::lock_guard<std::recursive_mutex> guard(s.mutex);
  if (!s.initialised) return OSIP_WRONG_STATE;
  if (transport != IPPROTO_UDP || secure) {
    EXOSIP_TRACE(OSIP_ERROR, "eXosip: only plain UDP transport is available\n");
    return OSIP_BADPARAMETER;
  }
  if (udp_tl_get_socket() >= 0) return OSIP_WRONG_STATE;
  // A null or empty addr means every local address of the chosen family. Any family but AF_INET6
  // is treated as IPv4.
  const char* ifs = (addr && addr[0]) ? addr : (family == AF_INET6 ? "::" : "0.0.0.0");
  // Refuses an address that does not fit with its terminator, which snprintf would otherwise cut
  // short without notice.
  if (strlen(ifs) >= sizeof(eXtl_udp.proto_ifs)) return OSIP_BADPARAMETER;
  snprintf(eXtl_udp.proto_ifs, sizeof(eXtl_udp.proto_ifs), "%s", ifs);
  eXtl_udp.proto_port = port;
  eXtl_udp.proto_family = family == AF_INET6 ? AF_INET6 : AF_INET;
  if (eXtl_udp.tl_open() != 0) return OSIP_UNDEFINED_ERROR;
  worker_start();
  return OSIP_SUCCESS;
}

// Works without an initialised stack, as it touches just the resolver's own state. The setting is
// not among those options_reset() restores, so it outlives eXosip_quit().
int eXosip_set_name_servers(const char* servers) {
  resolver_set_servers(servers);
  return 0;
}

int eXosip_get_socket(int protocol) {
  if (protocol != IPPROTO_UDP) return -1;
  std::lock_guard<std::recursive_mutex> guard(stack().mutex);
  return udp_tl_get_socket();
}

}  // extern "C"
