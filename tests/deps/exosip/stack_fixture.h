#pragma once
// A fresh stack listening on 127.0.0.1 for each test, and waiting for its events.
#include <memory>
#include <string>
#include <vector>

#include <eXosip2/eXosip.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include "testing/support/peer_process.h"
#include "testing/support/ports.h"

namespace exosip_test {

struct EventFree {
  void operator()(eXosip_event_t* event) const { eXosip_event_free(event); }
};
using Event = std::unique_ptr<eXosip_event_t, EventFree>;

// Next event within timeout_ms, or none.
Event next_event(int timeout_ms);
// First event of type within timeout_ms; events of other types before it are dropped.
Event wait_for(eXosip_event_type_t type, int timeout_ms);
// Status of the event's answer, 0 when it has none.
int status_of(const Event& event);
std::string header_value(const osip_message_t* msg, const char* name);
// A parameter of the top Via, "<absent>" when it has none.
std::string via_param(const osip_message_t* msg, const char* name);

// Runs f holding the stack lock.
template <typename F>
auto locked(F&& f) {
  eXosip_lock();
  auto result = f();
  eXosip_unlock();
  return result;
}

// Starts sipp with a scenario (a file of testing/sipp, or an absolute path) on 127.0.0.1:sipp_port (bounded by `timeout`) and
// waits until it listens. target is "host:port" for a client scenario, empty for a server.
bool start_sipp(testing_support::PeerProcess& peer, const std::string& scenario, int sipp_port,
                const std::string& target, const std::vector<std::string>& extra,
                const std::string& log_path);

class StackTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  int port() const { return port_; }
  std::string contact_uri(const std::string& user) const;

 private:
  int port_ = -1;
};

}  // namespace exosip_test
