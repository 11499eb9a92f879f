// NAPTR, SRV and address look-ups through one c-ares channel per question.
#include "dns_lookup.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <arpa/nameser.h>
#include <ares.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>

#include "exosip_internal.h"

namespace exosip {
namespace {

constexpr int kQueryTimeoutMs = 1000;
constexpr int kQueryTries = 2;
// How soon a raised stop is seen while a query waits for its answer.
constexpr int kStopCheckMs = 100;

class Channel {
 public:
  Channel(const std::string& servers, const std::atomic<bool>& stop) : stop_(stop) {
    static std::once_flag library;
    std::call_once(library, [] { ares_library_init(ARES_LIB_INIT_ALL); });
    ares_options options{};
    options.timeout = kQueryTimeoutMs;
    options.tries = kQueryTries;
    if (ares_init_options(&channel_, &options, ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES) != ARES_SUCCESS) {
      channel_ = nullptr;
      return;
    }
    // A name server setting that does not parse must not fall back to the system's servers.
    if (!servers.empty() && ares_set_servers_ports_csv(channel_, servers.c_str()) != ARES_SUCCESS) {
      EXOSIP_TRACE(OSIP_ERROR, "eXosip: unusable name server setting %s\n", servers.c_str());
      ares_destroy(channel_);
      channel_ = nullptr;
    }
  }
  ~Channel() {
    if (channel_ != nullptr) ares_destroy(channel_);
  }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  bool usable() const { return channel_ != nullptr; }
  ares_channel get() const { return channel_; }
  bool stopped() const { return stop_; }

  // Runs the queries started on the channel until their callbacks ran; false on a stop.
  bool run() {
    for (;;) {
      ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
      const int bits = ares_getsock(channel_, sockets, ARES_GETSOCK_MAXNUM);
      pollfd fds[ARES_GETSOCK_MAXNUM];
      nfds_t count = 0;
      for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
        short events = 0;
        if (ARES_GETSOCK_READABLE(bits, i)) events |= POLLIN;
        if (ARES_GETSOCK_WRITABLE(bits, i)) events |= POLLOUT;
        if (events != 0) fds[count++] = {sockets[i], events, 0};
      }
      if (count == 0) return !stop_;
      timeval cap{0, kStopCheckMs * 1000};
      timeval left{};
      const timeval* wait = ares_timeout(channel_, &cap, &left);
      const int ready = poll(fds, count, int(wait->tv_sec * 1000 + wait->tv_usec / 1000));
      if (stop_) return false;
      if (ready <= 0) {
        ares_process_fd(channel_, ARES_SOCKET_BAD, ARES_SOCKET_BAD);  // time-outs and retries
        continue;
      }
      for (nfds_t i = 0; i < count; ++i) {
        const bool readable = (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
        const bool writable = (fds[i].revents & POLLOUT) != 0;
        ares_process_fd(channel_, readable ? fds[i].fd : ARES_SOCKET_BAD, writable ? fds[i].fd : ARES_SOCKET_BAD);
      }
    }
  }

 private:
  ares_channel channel_ = nullptr;
  const std::atomic<bool>& stop_;
};

struct Answer {
  int status = ARES_ENOTFOUND;
  std::vector<unsigned char> bytes;
};

void keep_answer(void* arg, int status, int, unsigned char* buffer, int length) {
  auto* answer = static_cast<Answer*>(arg);
  answer->status = status;
  if (status == ARES_SUCCESS && buffer != nullptr && length > 0) answer->bytes.assign(buffer, buffer + length);
}

Answer query(Channel& channel, const std::string& name, int type) {
  Answer answer;
  ares_query(channel.get(), name.c_str(), ns_c_in, type, keep_answer, &answer);
  if (!channel.run()) answer.status = ARES_ECANCELLED;
  return answer;
}

const char* text_of(const unsigned char* field) {
  return field != nullptr ? reinterpret_cast<const char*>(field) : "";
}

// The SRV name the domain's NAPTR records give for SIP over UDP, empty when none does.
std::string naptr_srv_name(Channel& channel, const std::string& domain) {
  const Answer answer = query(channel, domain, ns_t_naptr);
  ares_naptr_reply* records = nullptr;
  if (answer.status != ARES_SUCCESS ||
      ares_parse_naptr_reply(answer.bytes.data(), int(answer.bytes.size()), &records) != ARES_SUCCESS) {
    return "";
  }
  const ares_naptr_reply* best = nullptr;
  for (const ares_naptr_reply* record = records; record != nullptr; record = record->next) {
    if (strcasecmp(text_of(record->flags), "s") != 0 || strcasecmp(text_of(record->service), "SIP+D2U") != 0) {
      continue;
    }
    if (best == nullptr || record->order < best->order ||
        (record->order == best->order && record->preference < best->preference)) {
      best = record;
    }
  }
  std::string name = (best != nullptr && best->replacement != nullptr) ? best->replacement : "";
  ares_free_data(records);
  return name;
}

struct Srv {
  std::string host;
  int port;
  int priority;
  int weight;
};

// RFC 2782: lower priority first; within a priority, a random pick weighted by weight.
std::vector<Srv> srv_in_order(std::vector<Srv> records) {
  std::stable_sort(records.begin(), records.end(), [](const Srv& a, const Srv& b) { return a.priority < b.priority; });
  std::vector<Srv> ordered;
  for (auto begin = records.begin(); begin != records.end();) {
    const auto end = std::find_if(begin, records.end(), [&](const Srv& s) { return s.priority != begin->priority; });
    std::vector<Srv> group(begin, end);
    // Zero weights first, so that they keep a small chance of being picked.
    std::stable_partition(group.begin(), group.end(), [](const Srv& s) { return s.weight == 0; });
    while (!group.empty()) {
      long total = 0;
      for (const Srv& s : group) total += s.weight;
      const long pick = random() % (total + 1);
      size_t chosen = 0;
      for (long running = group[0].weight; running < pick && chosen + 1 < group.size();) {
        running += group[++chosen].weight;
      }
      ordered.push_back(group[chosen]);
      group.erase(group.begin() + long(chosen));
    }
    begin = end;
  }
  return ordered;
}

// The SRV records of name, in the order to try; a target "." (no service) is left out.
std::vector<Srv> srv_records(Channel& channel, const std::string& name) {
  const Answer answer = query(channel, name, ns_t_srv);
  ares_srv_reply* replies = nullptr;
  if (answer.status != ARES_SUCCESS ||
      ares_parse_srv_reply(answer.bytes.data(), int(answer.bytes.size()), &replies) != ARES_SUCCESS) {
    return {};
  }
  std::vector<Srv> records;
  for (const ares_srv_reply* reply = replies; reply != nullptr; reply = reply->next) {
    if (reply->host == nullptr || reply->host[0] == '\0' || reply->port == 0) continue;
    records.push_back({reply->host, reply->port, reply->priority, reply->weight});
  }
  ares_free_data(replies);
  return srv_in_order(std::move(records));
}

struct HostQuery {
  int port;
  const std::string* name;
  std::vector<SipTarget>* targets;
};

void add_host_addresses(void* arg, int status, int, hostent* host) {
  if (status != ARES_SUCCESS || host == nullptr) return;
  const auto* query = static_cast<HostQuery*>(arg);
  for (char** entry = host->h_addr_list; entry != nullptr && *entry != nullptr; ++entry) {
    SipTarget target;
    target.name = *query->name;
    target.port = query->port;
    if (host->h_addrtype == AF_INET6) {
      auto& in6 = reinterpret_cast<sockaddr_in6&>(target.address);
      in6.sin6_family = AF_INET6;
      in6.sin6_port = htons(uint16_t(query->port));
      memcpy(&in6.sin6_addr, *entry, sizeof in6.sin6_addr);
      target.length = sizeof in6;
    } else {
      auto& in4 = reinterpret_cast<sockaddr_in&>(target.address);
      in4.sin_family = AF_INET;
      in4.sin_port = htons(uint16_t(query->port));
      memcpy(&in4.sin_addr, *entry, sizeof in4.sin_addr);
      target.length = sizeof in4;
    }
    query->targets->push_back(target);
  }
}

// Every address of name (hosts file first, then the name servers), each a target at port.
void add_addresses(Channel& channel, const std::string& name, int port, int family, std::vector<SipTarget>* targets) {
  HostQuery query{port, &name, targets};
  ares_gethostbyname(channel.get(), name.c_str(), family, add_host_addresses, &query);
  channel.run();
}

bool in_hosts_file(Channel& channel, const std::string& name, int family) {
  hostent* host = nullptr;
  if (ares_gethostbyname_file(channel.get(), name.c_str(), family, &host) != ARES_SUCCESS) return false;
  ares_free_hostent(host);
  return true;
}

// Names that never resolve (RFC 6761): answered here, no name server is asked.
bool reserved_invalid(const std::string& host) {
  const std::string suffix = ".invalid";
  std::string name = host;
  if (!name.empty() && name.back() == '.') name.pop_back();
  return strcasecmp(name.c_str(), "invalid") == 0 ||
         (name.size() > suffix.size() && strcasecmp(name.c_str() + name.size() - suffix.size(), suffix.c_str()) == 0);
}

}  // namespace

std::vector<SipTarget> dns_lookup_targets(const DnsQuestion& question, const std::string& servers,
                                          const std::atomic<bool>& stop) {
  std::vector<SipTarget> targets;
  if (reserved_invalid(question.host)) return targets;
  Channel channel(servers, stop);
  if (!channel.usable()) return targets;
  // A name of the hosts file is a machine, not a service domain.
  if (question.by_service && !in_hosts_file(channel, question.host, question.family)) {
    std::string srv_name = naptr_srv_name(channel, question.host);
    if (srv_name.empty()) srv_name = "_sip._udp." + question.host;
    const std::vector<Srv> records = channel.stopped() ? std::vector<Srv>{} : srv_records(channel, srv_name);
    for (const Srv& srv : records) {
      if (channel.stopped()) return {};
      add_addresses(channel, srv.host, srv.port, question.family, &targets);
    }
    if (!records.empty()) return targets;  // the domain names its servers: no guess beside them
  }
  if (channel.stopped()) return {};
  add_addresses(channel, question.host, question.port, question.family, &targets);
  return channel.stopped() ? std::vector<SipTarget>{} : targets;
}

}  // namespace exosip
