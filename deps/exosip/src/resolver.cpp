// The resolver thread and its cache of the servers behind each name.
#include "resolver.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <utility>
#include <pthread.h>
#include <strings.h>

#include "exosip_internal.h"

namespace exosip {
namespace {

// The DNS answers c-ares parses for us carry no TTL for SRV, so servers are looked up again
// after this long; the old ones serve meanwhile. A failed look-up is retried no sooner.
constexpr int64_t kResolvedLifetimeMs = 60000;
constexpr int64_t kFailedLifetimeMs = 5000;

// A ready entry has at least one target and current stays below targets.size(): store() makes an
// entry ready only with a non-empty list, and resolver_fail_over() checks before it moves on. A
// new entry starts out pending, which is right as its first look-up is queued at once.
struct Entry {
  enum class State { pending, ready, failed } state = State::pending;
  std::vector<SipTarget> targets;  // in the order to try
  size_t current = 0;              // the one sends go to
  int64_t expires_ms = 0;
  bool refreshing = false;  // ready, and looked up again meanwhile
  std::vector<int> waiting;  // client transactions to send again once resolved
};

struct Job {
  std::string key;
  DnsQuestion question;
};

struct Resolver {
  std::mutex mutex;  // guards every member but stop
  std::condition_variable wake;
  std::map<std::string, Entry> cache;
  std::deque<Job> jobs;
  std::string servers;
  std::thread thread;
  // Atomic because dns_lookup_targets() is handed it while the mutex is released.
  std::atomic<bool> stop{false};
};

Resolver& resolver() {
  static Resolver instance;
  return instance;
}

// Host names that differ only in case share one entry. Host "SIP.Example.com" with family 2 and
// port 5060 gives "host 2 sip.example.com:5060"; asked for by service it gives "service 2
// sip.example.com", where the port plays no part.
std::string key_of(const DnsQuestion& question) {
  std::string host = question.host;
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return char(tolower(c)); });
  if (question.by_service) return "service " + std::to_string(question.family) + " " + host;
  return "host " + std::to_string(question.family) + " " + host + ":" + std::to_string(question.port);
}

// Sends the requests that waited for their destination to be resolved.
void send_again(const std::vector<int>& tids) {
  if (tids.empty()) return;
  // Taken while the resolver's own mutex is free. A sender may hold the stack lock when it calls
  // resolver_destination(), so holding both here in the opposite order could deadlock.
  std::lock_guard<std::recursive_mutex> guard(stack().mutex);
  if (!stack().initialised) return;
  for (const int tid : tids) {
    osip_transaction_t* tr = transaction_find(tid);
    // Transactions are remembered by id, not by pointer, so one that was freed during the look-up
    // is simply not found. One that already has an answer needs no second send.
    if (tr == nullptr || tr->last_response != nullptr || tr->orig_request == nullptr) continue;
    char* host = tr->ict_context ? tr->ict_context->destination
                                 : tr->nict_context ? tr->nict_context->destination : nullptr;
    const int port = tr->ict_context ? tr->ict_context->port : tr->nict_context ? tr->nict_context->port : 0;
    if (host != nullptr) eXtl_udp.tl_send_message(tr, tr->orig_request, host, port, tr->out_socket);
  }
}

// Keeps what a look-up found; returns the transactions that waited for it.
std::vector<int> store(Resolver& r, const std::string& key, std::vector<SipTarget> targets) {
  Entry& entry = r.cache[key];
  entry.refreshing = false;
  const int64_t now = now_ms();
  if (!targets.empty()) {
    EXOSIP_TRACE(OSIP_INFO1, "eXosip: %s: %zu SIP server(s), first %s:%i\n", key.c_str(), targets.size(),
                 targets[0].name.c_str(), targets[0].port);
    entry.state = Entry::State::ready;
    entry.targets = std::move(targets);
    // Fresh targets start from the first again, which undoes any earlier failover.
    entry.current = 0;
    entry.expires_ms = now + kResolvedLifetimeMs;
  } else if (entry.state == Entry::State::ready) {
    entry.expires_ms = now + kFailedLifetimeMs;  // the servers known before serve a little longer
  } else {
    EXOSIP_TRACE(OSIP_ERROR, "eXosip: cannot resolve %s\n", key.c_str());
    entry.state = Entry::State::failed;
    entry.expires_ms = now + kFailedLifetimeMs;
  }
  // Handed over after a failure too, so that the waiting requests are sent once more and meet the
  // failed state instead of waiting on. The entry is left with an empty list, so no transaction is
  // handed out twice for one look-up.
  return std::exchange(entry.waiting, {});
}

void run_jobs() {
  pthread_setname_np(pthread_self(), "sip_resolver");
  Resolver& r = resolver();
  std::unique_lock<std::mutex> lock(r.mutex);
  // The mutex is held at the top of each pass and released for the two slow steps, the look-up and
  // the sending.
  while (!r.stop) {
    if (r.jobs.empty()) {
      r.wake.wait(lock, [&r] { return r.stop || !r.jobs.empty(); });
      continue;
    }
    const Job job = r.jobs.front();
    r.jobs.pop_front();
    // Copied because resolver_set_servers() may replace the string while the look-up runs
    // unlocked.
    const std::string servers = r.servers;
    lock.unlock();
    std::vector<SipTarget> targets = dns_lookup_targets(job.question, servers, r.stop);
    lock.lock();
    if (r.stop) break;
    const std::vector<int> waiting = store(r, job.key, std::move(targets));
    lock.unlock();
    send_again(waiting);
    lock.lock();
  }
}

// The caller holds r.mutex, so a thread started here blocks on it until the caller is done. The
// thread is created by the first look-up, and again by the first one after resolver_stop() has
// joined the old one.
void queue_lookup(Resolver& r, const std::string& key, const DnsQuestion& question) {
  r.jobs.push_back({key, question});
  if (!r.thread.joinable()) r.thread = std::thread(run_jobs);
  r.wake.notify_one();
}

}  // namespace

Resolution resolver_destination(const DnsQuestion& question, int waiting_tid, sockaddr_storage* dest,
                                socklen_t* dest_len) {
  Resolver& r = resolver();
  std::lock_guard<std::mutex> lock(r.mutex);
  const std::string key = key_of(question);
  auto [found, inserted] = r.cache.try_emplace(key);
  Entry& entry = found->second;
  if (inserted) {
    queue_lookup(r, key, question);
  } else if (entry.state != Entry::State::pending && !entry.refreshing && entry.expires_ms <= now_ms()) {
    // Either change keeps later sends from queueing the same look-up again. Resolved at 10000 ms,
    // an entry expires at 70000: a send at 75000 queues one refresh and still gets the old server.
    // An expired failure has nothing to offer, so it goes back to pending and its senders wait.
    if (entry.state == Entry::State::ready) {
      entry.refreshing = true;
    } else {
      entry.state = Entry::State::pending;
    }
    queue_lookup(r, key, question);
  }
  switch (entry.state) {
    case Entry::State::ready: {
      const SipTarget& target = entry.targets[entry.current];
      memcpy(dest, &target.address, target.length);
      *dest_len = target.length;
      return Resolution::ready;
    }
    case Entry::State::failed: return Resolution::failed;
    case Entry::State::pending: break;
  }
  // A request sent repeatedly while the name is pending is listed once, so it goes out once when
  // the look-up ends.
  if (waiting_tid > 0 && std::find(entry.waiting.begin(), entry.waiting.end(), waiting_tid) == entry.waiting.end()) {
    entry.waiting.push_back(waiting_tid);
  }
  return Resolution::pending;
}

// Moves every sender to this name, not just the one whose send failed. With three targets, current
// goes 0, 1, 2; the next call finds 2 + 1 >= 3 and returns false without wrapping round.
bool resolver_fail_over(const DnsQuestion& question) {
  Resolver& r = resolver();
  std::lock_guard<std::mutex> lock(r.mutex);
  const auto found = r.cache.find(key_of(question));
  if (found == r.cache.end()) return false;
  Entry& entry = found->second;
  if (entry.state != Entry::State::ready || entry.current + 1 >= entry.targets.size()) return false;
  const SipTarget& from = entry.targets[entry.current];
  const SipTarget& to = entry.targets[entry.current + 1];
  EXOSIP_TRACE(OSIP_INFO1, "Doing failover: %s:%i->%s:%i\n", from.name.c_str(), from.port, to.name.c_str(), to.port);
  ++entry.current;
  return true;
}

// Applies to look-ups begun from now on; cached entries and a look-up under way are left as they
// are.
void resolver_set_servers(const char* servers) {
  Resolver& r = resolver();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.servers = servers != nullptr ? servers : "";
}

void resolver_stop() {
  Resolver& r = resolver();
  {
    // Set under the mutex so that the change cannot fall between the thread's test of stop and its
    // going to sleep, where the notification would be lost.
    std::lock_guard<std::mutex> lock(r.mutex);
    r.stop = true;
  }
  r.wake.notify_all();
  // Joined with the mutex free, since the thread needs it to leave its loop. The caller must not
  // hold the stack lock either, because send_again() may be waiting for it.
  if (r.thread.joinable()) r.thread.join();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.cache.clear();
  r.jobs.clear();
  // Lets a later look-up start a new thread after the stack is initialised again.
  r.stop = false;
}

}  // namespace exosip
