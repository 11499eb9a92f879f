#pragma once
// Name resolution of the transport's sends: a cache of the SIP servers behind each name, filled by
// one resolver thread so that no send (and no holder of the stack lock) waits for a name server,
// and the failover from one server of a name to the next.
//
//   resolver_destination(...)   on every send to a name: ready, or pending while it is looked up
//   resolver_fail_over(...)     after a failed send, or a REGISTER left unanswered
//   resolver_stop()             in eXosip_quit, before the stack lock is taken
#include <sys/socket.h>

#include "dns_lookup.h"

namespace exosip {

enum class Resolution { ready, pending, failed };

// The address of the current server of question's name. While it is pending, the client
// transaction waiting_tid (0: none) is sent again as soon as the look-up ends.
Resolution resolver_destination(const DnsQuestion& question, int waiting_tid, sockaddr_storage* dest,
                                socklen_t* dest_len);
// Moves question's name on to its next server ("Doing failover: ..."); false when none is left.
bool resolver_fail_over(const DnsQuestion& question);
// The name servers asked ("host:port,..."); empty or null: the system's. Process-wide.
void resolver_set_servers(const char* servers);
// Stops the resolver thread (a look-up under way is dropped) and empties the cache.
void resolver_stop();

}  // namespace exosip
